/*
 * Turns the counts of each rule into a row of shares, observed confidence and interval, and
 * compares that interval with the confidence stated for the rule. BuildRuleTable makes one row per
 * rule in the model's order and calls WilsonInterval for each. Ratios with nothing to divide by
 * become NaN, except the decided share, which becomes 0.
 */
#include "report/rule_table.h"

#include <cmath>
#include <limits>

namespace ruleset_report {

// For 8 of 10, p is 0.8, centre about 0.717 and half about 0.227, so the interval runs from about
// 0.490 to 0.943.
Interval WilsonInterval(std::uint64_t successes, std::uint64_t trials) {
  Interval interval;
  if (trials == 0) return interval;
  constexpr double z = 1.96;
  const double n = static_cast<double>(trials);
  const double p = static_cast<double>(successes) / n;
  const double denominator = 1.0 + z * z / n;
  const double centre = (p + z * z / (2.0 * n)) / denominator;
  const double half = z * std::sqrt(p * (1.0 - p) / n + z * z / (4.0 * n * n)) / denominator;
  // Rounding could carry a bound slightly past 0 or 1 when none or all of the trials succeed.
  interval.low = std::max(0.0, centre - half);
  interval.high = std::min(1.0, centre + half);
  return interval;
}

std::vector<RuleRow> BuildRuleTable(const ReportModel& model, const CoverageCounts& counts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<RuleRow> rows;
  rows.reserve(model.rules.size());
  for (std::size_t r = 0; r < model.rules.size(); ++r) {
    const ReportRule& rule = model.rules[r];
    // The counts are matched by index alone, so they must hold an entry for each rule, in the same
    // order.
    const RuleCounts& c = counts.rules[r];
    RuleRow row;
    row.id = rule.id;
    row.score = rule.category >= 0 && static_cast<std::size_t>(rule.category) <
                                          model.categories.size()
                    ? model.categories[static_cast<std::size_t>(rule.category)]
                    : std::string();
    row.ruleSet = rule.model;
    row.fired = c.fired;
    row.decided = c.decided;
    row.decidedShare =
        counts.cases > 0 ? static_cast<double>(c.decided) / static_cast<double>(counts.cases)
                         : 0.0;
    row.decidedKnown = c.decidedKnown;
    row.precision = c.decidedKnown > 0 ? static_cast<double>(c.decidedCorrect) /
                                             static_cast<double>(c.decidedKnown)
                                       : nan;
    row.firedKnown = c.firedKnown;
    row.firedCorrect = c.firedCorrect;
    row.observedConfidence = c.firedKnown > 0 ? static_cast<double>(c.firedCorrect) /
                                                    static_cast<double>(c.firedKnown)
                                              : nan;
    row.interval = WilsonInterval(c.firedCorrect, c.firedKnown);
    row.statedRecordCount = rule.statedRecordCount;
    row.statedNbCorrect = rule.statedNbCorrect;
    row.statedConfidence = rule.statedConfidence;
    // Only a missing confidence is derived: 45 correct of 50 records gives 0.9. Requiring a
    // positive record count avoids a division by zero.
    if (row.statedConfidence < 0.0 && rule.statedRecordCount > 0.0 &&
        rule.statedNbCorrect >= 0.0) {
      row.statedConfidence = rule.statedNbCorrect / rule.statedRecordCount;
    }
    // A confidence on a bound still agrees. Against 8 of 10, a stated 0.95 differs and 0.9 does
    // not. Without known outcomes nothing is flagged.
    row.differs = c.firedKnown > 0 && row.statedConfidence >= 0.0 &&
                  (row.statedConfidence < row.interval.low ||
                   row.statedConfidence > row.interval.high);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace ruleset_report
