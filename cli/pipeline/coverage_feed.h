// CoverageFeed: what one block scorer hands to the coverage report: each
// written row's result, read from the batch, and its true outcome, read
// from the row's cell of the outcome column, counted by the worker's own
// CoverageCounter.
#ifndef CLI_PIPELINE_COVERAGE_FEED_H_
#define CLI_PIPELINE_COVERAGE_FEED_H_

#include <cstddef>
#include <vector>

#include "csv/csv_reader.h"
#include "frontend/standard_result.h"
#include "model/batch_entry.h"
#include "report/coverage_counter.h"
#include "report/outcome_index.h"
#include "report/report_model.h"

namespace ruleset_cli {

class CoverageFeed {
 public:
  // `outcomeColumn` is the column of the true outcome, -1 for none.
  // `model` and `outcomes` must outlive the feed.
  CoverageFeed(const ruleset_report::ReportModel& model,
               const ruleset_report::OutcomeIndex& outcomes, int outcomeColumn)
      : m_outcomes(outcomes), m_outcomeColumn(outcomeColumn), m_counter(model) {}

  // Counts cases 0 .. count of `batch`, the results of rows `row` ..
  // row + count of `rows`, with the prediction and confidence `standard`
  // reports for them; `invalidFields` is null or marks, per case, an
  // invalid one (>= 0), written without its result.
  void Count(const RuleSetBatchEntry& entry, const KVZantor_931::RuleSetBatch* batch,
             std::size_t count, const ruleset_csv::CsvRows& rows, std::size_t row,
             const ruleset_frontend::StandardResult& standard, const int* invalidFields);

  const ruleset_report::CoverageCounts& GetCounts() const { return m_counter.GetCounts(); }

 private:
  const ruleset_report::OutcomeIndex& m_outcomes;
  int m_outcomeColumn;
  std::vector<int> m_targets;  // of the chunk's cases
  // The chunk's results as --pmml-standard reports them.
  std::vector<int> m_positions;
  std::vector<double> m_confidences;
  ruleset_report::CoverageCounter m_counter;
};

}  // namespace ruleset_cli

#endif  // CLI_PIPELINE_COVERAGE_FEED_H_
