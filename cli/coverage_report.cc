/*
 * Settles at construction which input column holds the true outcome, gives each scorer a feed that
 * counts for it, and turns the counts into one HTML page. Attach has to run before scoring and
 * Write after it, because Write reads whatever the feeds have counted by then. The feeds are built
 * on m_model and m_outcomes.
 */
#include "cli/coverage_report.h"

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/output_sink.h"
#include "report/report_html.h"

namespace ruleset_cli {

CoverageReport::CoverageReport(const KVZantor_931::RuleSetModel& model,
                               const std::vector<std::string>& header,
                               const std::string& targetColumn, const std::string& inputName)
    : m_model(ruleset_report::ReportModel::FromModel(model)), m_outcomes(m_model) {
  // A name from the command line wins over the model's target name. Only the former must exist:
  // without a match for the latter, m_outcomeColumn stays -1.
  const std::string& wanted = targetColumn.empty() ? m_model.targetName : targetColumn;
  for (std::size_t c = 0; c < header.size() && !wanted.empty(); ++c) {
    if (header[c] == wanted) {
      m_outcomeColumn = static_cast<int>(c);
      m_outcomeName = wanted;
      break;
    }
  }
  if (!targetColumn.empty() && m_outcomeColumn < 0) {
    Message("--report-target: " + inputName + " has no column \"" + targetColumn + "\"");
    throw ExitRequest{kExitUsage};
  }
}

void CoverageReport::Attach(const std::vector<std::unique_ptr<BlockScorer>>& scorers) {
  for (const std::unique_ptr<BlockScorer>& scorer : scorers) {
    // The scorer gets a raw pointer, which stays good as m_feeds grows because the vector moves
    // the owning pointers, not the feeds.
    m_feeds.push_back(std::make_unique<CoverageFeed>(m_model, m_outcomes, m_outcomeColumn));
    scorer->SetCoverageFeed(m_feeds.back().get());
  }
}

void CoverageReport::Write(const std::string& path, const std::string& modelName,
                           const std::string& inputName, bool standardMode) const {
  ruleset_report::CoverageCounts counts(m_model);
  for (const std::unique_ptr<CoverageFeed>& feed : m_feeds) counts.Merge(feed->GetCounts());
  ruleset_report::ReportSource source;
  source.modelName = modelName;
  source.inputName = inputName;
  source.outcomeName = m_outcomeName;
  source.standardMode = standardMode;
  std::unique_ptr<OutputSink> sink = OutputSink::Open(path);
  sink->Write(ruleset_report::WriteReportHtml(m_model, counts, source));
  sink->Close();
}

}  // namespace ruleset_cli
