#include "report/coverage_counter.h"

#include <algorithm>
#include <cmath>

namespace ruleset_report {

CoverageCounter::CoverageCounter(const ReportModel& model)
    : m_model(model), m_decider(model), m_counts(model) {
  for (const ReportRule& rule : model.rules) m_categories.push_back(rule.category);
}

void CoverageCounter::Add(const std::uint32_t* fired, std::size_t firedCount, int position,
                          double confidence, int target) {
  CoverageCounts& c = m_counts;
  const std::size_t categories = m_model.categories.size();
  const bool known = target >= 0;
  const std::size_t predictedAt =
      position >= 0 && static_cast<std::size_t>(position) < categories
          ? static_cast<std::size_t>(position)
          : categories;
  const bool right = known && predictedAt < categories && static_cast<int>(predictedAt) == target;
  ++c.cases;
  ++c.predicted[predictedAt];
  RuleCounts* const rules = c.rules.data();
  if (known) {
    for (std::size_t i = 0; i < firedCount; ++i) {
      RuleCounts& rule = rules[fired[i]];
      ++rule.fired;
      ++rule.firedKnown;
      if (m_categories[fired[i]] == target) ++rule.firedCorrect;
    }
  } else {
    for (std::size_t i = 0; i < firedCount; ++i) ++rules[fired[i]].fired;
  }
  const CaseDecision decision = m_decider.Decide(fired, firedCount, position);
  switch (decision.kind) {
    case CaseDecision::kRule: {
      RuleCounts& rule = c.rules[static_cast<std::size_t>(decision.rule)];
      ++rule.decided;
      if (known) {
        ++rule.decidedKnown;
        if (right) ++rule.decidedCorrect;
      }
      ++c.setDecidedByRule[static_cast<std::size_t>(decision.ruleSet)];
      break;
    }
    case CaseDecision::kDefault:
      ++c.defaultDecided;
      if (decision.ruleSet >= 0) ++c.setDecidedByDefault[static_cast<std::size_t>(decision.ruleSet)];
      break;
    case CaseDecision::kCost:
      ++c.costDecided;
      break;
  }
  if (!known) return;
  ++c.casesKnown;
  if (right) ++c.correct;
  const std::size_t targetAt = std::min(static_cast<std::size_t>(target), categories);
  ++c.confusion[targetAt][predictedAt];
  if (confidence >= 0.0 && std::isfinite(confidence)) {
    const double clamped = std::min(confidence, 1.0);
    const auto bin = std::min(static_cast<std::size_t>(clamped * CoverageCounts::kCalibrationBins),
                              CoverageCounts::kCalibrationBins - 1);
    CalibrationBin& b = c.calibration[bin];
    ++b.cases;
    if (right) ++b.correct;
    b.confidenceSum += confidence;
  }
}

}  // namespace ruleset_report
