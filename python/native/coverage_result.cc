/*
 * Gathers the results of scored blocks into counts per rule and renders them as a page or a table.
 * TargetIndexes turns the outcome texts of a call into indexes once, Count then hands each block
 * to the counter, and Html and Table read what has been counted so far.
 */
#include "python/native/coverage_result.h"

#include "report/report_html.h"

namespace rulesetmodel_py {

// m_model must stay declared first in the class: the other two are built from it, and members are
// initialised in declaration order.
CoverageResult::CoverageResult(const CompiledModel& model)
    : m_model(ruleset_report::ReportModel::FromModel(model.GetRuleSetModel())),
      m_outcomes(m_model),
      m_counter(m_model) {}

std::vector<int> CoverageResult::TargetIndexes(
    const std::vector<std::optional<std::string>>& outcomes) const {
  std::vector<int> targets;
  targets.reserve(outcomes.size());
  for (const std::optional<std::string>& outcome : outcomes) {
    targets.push_back(outcome ? m_outcomes.Of(*outcome) : -1);
  }
  return targets;
}

void CoverageResult::Count(const BlockResult& block, std::size_t begin,
                           const std::vector<int>& targets) {
  // The whole block at once; the fired rules as the counter reads them.
  m_fired.assign(block.rules.begin(), block.rules.end());
  ruleset_report::CaseChunk chunk;
  chunk.offsets = block.ruleOffsets.data();
  chunk.fired = m_fired.data();
  chunk.positions = block.prediction.data();
  chunk.confidences = block.confidence.data();
  // targets covers the whole call while the block's own lists start at its first row, so only
  // targets is shifted by begin.
  chunk.targets = targets.empty() ? nullptr : targets.data() + begin;
  chunk.invalid = block.invalid.empty() ? nullptr : block.invalid.data();
  chunk.count = block.prediction.size();
  m_counter.Add(chunk);
}

std::string CoverageResult::Html(const std::string& modelName, const std::string& inputName,
                                 const std::string& outcomeName, bool standardMode) const {
  ruleset_report::ReportSource source;
  source.modelName = modelName;
  source.inputName = inputName;
  source.outcomeName = outcomeName;
  source.standardMode = standardMode;
  return ruleset_report::WriteReportHtml(m_model, m_counter.GetCounts(), source);
}

std::vector<ruleset_report::RuleRow> CoverageResult::Table() const {
  return ruleset_report::BuildRuleTable(m_model, m_counter.GetCounts());
}

}  // namespace rulesetmodel_py
