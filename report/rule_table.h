// RuleTable: the per-rule rows of a coverage report, computed from the
// merged counts: what each rule did and, with a true outcome, how right it
// was beside what the document states for it. The HTML report and the
// Python coverage table both show these rows.
#ifndef REPORT_RULE_TABLE_H_
#define REPORT_RULE_TABLE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "report/coverage_counts.h"
#include "report/report_model.h"

namespace ruleset_report {

// The Wilson score interval of `successes` out of `trials` at about 95 %
// (z = 1.96); [0, 1] for no trials.
struct Interval {
  double low = 0.0;
  double high = 1.0;
};
Interval WilsonInterval(std::uint64_t successes, std::uint64_t trials);

struct RuleRow {
  std::string id;
  std::string score;  // the rule's category
  int ruleSet = 0;
  std::uint64_t fired = 0;
  std::uint64_t decided = 0;
  double decidedShare = 0.0;  // of all cases; 0 without cases
  // With a true outcome (NaN where nothing was counted).
  std::uint64_t decidedKnown = 0;
  double precision = 0.0;  // right decisions over known decisions
  std::uint64_t firedKnown = 0;   // the observed recordCount
  std::uint64_t firedCorrect = 0;  // the observed nbCorrect
  double observedConfidence = 0.0;
  Interval interval;
  // As stated, negative when not given; the confidence compared is the
  // stated one, else nbCorrect / recordCount.
  double statedRecordCount = -1.0;
  double statedNbCorrect = -1.0;
  double statedConfidence = -1.0;
  // The stated confidence lies outside the observed interval.
  bool differs = false;
};

std::vector<RuleRow> BuildRuleTable(const ReportModel& model, const CoverageCounts& counts);

}  // namespace ruleset_report

#endif  // REPORT_RULE_TABLE_H_
