/*
 * Sizes the counts for a model and adds two sets of them together. Merging is plain addition entry
 * by entry, so the counts of several workers can be combined one after another into a single
 * total.
 */
#include "report/coverage_counts.h"

namespace ruleset_report {

// The predictions and both sides of the confusion matrix get one entry more than there are
// categories, for no prediction and for another value.
CoverageCounts::CoverageCounts(const ReportModel& model)
    : rules(model.rules.size()),
      predicted(model.categories.size() + 1, 0),
      confusion(model.categories.size() + 1,
                std::vector<std::uint64_t>(model.categories.size() + 1, 0)),
      calibration(kCalibrationBins),
      setDecidedByRule(model.ruleSets.size(), 0),
      setDecidedByDefault(model.ruleSets.size(), 0) {}

void CoverageCounts::Merge(const CoverageCounts& other) {
  cases += other.cases;
  invalid += other.invalid;
  casesKnown += other.casesKnown;
  correct += other.correct;
  defaultDecided += other.defaultDecided;
  costDecided += other.costDecided;
  // The loops stop at the shorter list. Default-constructed counts have empty lists, so merging
  // into them takes over only the single totals above.
  for (std::size_t r = 0; r < rules.size() && r < other.rules.size(); ++r) {
    RuleCounts& to = rules[r];
    const RuleCounts& from = other.rules[r];
    to.fired += from.fired;
    to.decided += from.decided;
    to.firedKnown += from.firedKnown;
    to.firedCorrect += from.firedCorrect;
    to.decidedKnown += from.decidedKnown;
    to.decidedCorrect += from.decidedCorrect;
  }
  for (std::size_t c = 0; c < predicted.size() && c < other.predicted.size(); ++c) {
    predicted[c] += other.predicted[c];
  }
  for (std::size_t t = 0; t < confusion.size() && t < other.confusion.size(); ++t) {
    for (std::size_t p = 0; p < confusion[t].size() && p < other.confusion[t].size(); ++p) {
      confusion[t][p] += other.confusion[t][p];
    }
  }
  for (std::size_t b = 0; b < calibration.size() && b < other.calibration.size(); ++b) {
    calibration[b].cases += other.calibration[b].cases;
    calibration[b].correct += other.calibration[b].correct;
    calibration[b].confidenceSum += other.calibration[b].confidenceSum;
  }
  // One bound serves both lists, which relies on their having equal length, as the constructor
  // makes them.
  for (std::size_t s = 0; s < setDecidedByRule.size() && s < other.setDecidedByRule.size(); ++s) {
    setDecidedByRule[s] += other.setDecidedByRule[s];
    setDecidedByDefault[s] += other.setDecidedByDefault[s];
  }
}

}  // namespace ruleset_report
