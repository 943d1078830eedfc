// CoverageReport: the rule coverage report of one run (--report): a
// CoverageFeed per block scorer while the run scores, their counts merged
// and the HTML page written when the run has ended well.
#ifndef CLI_COVERAGE_REPORT_H_
#define CLI_COVERAGE_REPORT_H_

#include <memory>
#include <string>
#include <vector>

#include "cli/pipeline/block_scorer.h"
#include "cli/pipeline/coverage_feed.h"
#include "model/rule_set_model.h"
#include "report/outcome_index.h"
#include "report/report_model.h"

namespace ruleset_cli {

class CoverageReport {
 public:
  // The true outcome is the column `targetColumn` names, or without it
  // the column named after the model's target if the header has one.
  // Throws ExitRequest (after a message) when `targetColumn` names no
  // column of `header`. `model` must have been prepared for scoring.
  CoverageReport(const KVZantor_931::RuleSetModel& model, const std::vector<std::string>& header,
                 const std::string& targetColumn, const std::string& inputName);

  // Has every scorer count the rows it writes; the report must outlive
  // their scoring.
  void Attach(const std::vector<std::unique_ptr<BlockScorer>>& scorers);

  // Merges the counts and writes the page to `path`; throws ExitRequest
  // when it cannot be written.
  // `standardMode`: --pmml-standard, under which invalid values give
  // invalid cases.
  void Write(const std::string& path, const std::string& modelName, const std::string& inputName,
             bool standardMode) const;

 private:
  ruleset_report::ReportModel m_model;
  ruleset_report::OutcomeIndex m_outcomes;
  int m_outcomeColumn = -1;
  std::string m_outcomeName;
  std::vector<std::unique_ptr<CoverageFeed>> m_feeds;
};

}  // namespace ruleset_cli

#endif  // CLI_COVERAGE_REPORT_H_
