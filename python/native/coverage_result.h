// CoverageResult: the rule coverage report of one call of
// Model.report / Model.coverage: the model's rules and the counts of the
// cases scored, which BlockResults feed in row order, with each row's true
// outcome, or that other calls' counts are merged into. It writes the HTML
// page and the per-rule table.
//
// Threads: one thread at a time.
#ifndef PYTHON_NATIVE_COVERAGE_RESULT_H_
#define PYTHON_NATIVE_COVERAGE_RESULT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "python/native/compiled_model.h"
#include "report/coverage_counter.h"
#include "report/outcome_index.h"
#include "report/report_model.h"
#include "report/rule_table.h"

namespace rulesetmodel_py {

class CoverageResult {
 public:
  explicit CoverageResult(const CompiledModel& model);
  CoverageResult(const CoverageResult&) = delete;
  CoverageResult& operator=(const CoverageResult&) = delete;

  // The target index of each row's outcome text (nullopt: missing), for
  // Count; an empty list when the cases carry no outcome.
  std::vector<int> TargetIndexes(const std::vector<std::optional<std::string>>& outcomes) const;
  // Counts the rows of `block`, the first of them row `begin`; `targets`
  // is empty or holds one index per row of the call.
  void Count(const BlockResult& block, std::size_t begin, const std::vector<int>& targets);

  std::string Html(const std::string& modelName, const std::string& inputName,
                   const std::string& outcomeName, bool standardMode) const;
  std::vector<ruleset_report::RuleRow> Table() const;
  const ruleset_report::CoverageCounts& GetCounts() const { return m_counter.GetCounts(); }
  const ruleset_report::ReportModel& GetModel() const { return m_model; }
  // Adds counts of the same model, counted by another call (another
  // partition of a frame, perhaps in another process).
  void Merge(const ruleset_report::CoverageCounts& counts) { m_counter.Merge(counts); }

 private:
  ruleset_report::ReportModel m_model;
  ruleset_report::OutcomeIndex m_outcomes;
  ruleset_report::CoverageCounter m_counter;
  std::vector<std::uint32_t> m_fired;
};

}  // namespace rulesetmodel_py

#endif  // PYTHON_NATIVE_COVERAGE_RESULT_H_
