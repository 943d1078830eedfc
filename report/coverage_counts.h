// CoverageCounts: the counts a coverage report is made of, for one worker
// or merged over all of them. Their size grows with the rules, rule sets
// and categories, never with the cases counted.
//
// Target index of a case: -1 when its true outcome is not known, a
// category position, or kOtherTarget() (the number of categories) for a
// value that is none of the model's categories.
#ifndef REPORT_COVERAGE_COUNTS_H_
#define REPORT_COVERAGE_COUNTS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "report/report_model.h"

namespace ruleset_report {

struct RuleCounts {
  std::uint64_t fired = 0;
  std::uint64_t decided = 0;
  // Among the cases with a known outcome.
  std::uint64_t firedKnown = 0;
  std::uint64_t firedCorrect = 0;  // the outcome is the rule's category
  std::uint64_t decidedKnown = 0;
  std::uint64_t decidedCorrect = 0;  // the outcome is the prediction
};

// Cases whose stated confidence falls in one bin, with a known outcome.
struct CalibrationBin {
  std::uint64_t cases = 0;
  std::uint64_t correct = 0;
  double confidenceSum = 0.0;
};

struct CoverageCounts {
  static constexpr std::size_t kCalibrationBins = 10;

  std::uint64_t cases = 0;    // with a result
  std::uint64_t invalid = 0;  // without one, for an invalid value (--pmml-standard)
  std::uint64_t casesKnown = 0;     // with a known outcome
  std::uint64_t correct = 0;        // known and predicted right
  std::uint64_t defaultDecided = 0;
  std::uint64_t costDecided = 0;
  std::vector<RuleCounts> rules;
  // Per category, and last the cases without a prediction.
  std::vector<std::uint64_t> predicted;
  // [target index][prediction index], both with their extra last entry.
  std::vector<std::vector<std::uint64_t>> confusion;
  std::vector<CalibrationBin> calibration;
  // Per rule set: the cases it decided, by a rule or by its default.
  std::vector<std::uint64_t> setDecidedByRule;
  std::vector<std::uint64_t> setDecidedByDefault;

  // Zero counts sized for `model`.
  explicit CoverageCounts(const ReportModel& model);
  CoverageCounts() = default;

  std::size_t OtherTarget() const { return predicted.empty() ? 0 : predicted.size() - 1; }
  // Adds `other`'s counts, which must be sized for the same model.
  void Merge(const CoverageCounts& other);
};

}  // namespace ruleset_report

#endif  // REPORT_COVERAGE_COUNTS_H_
