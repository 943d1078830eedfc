#include "python/native/coverage_result.h"

#include "report/report_html.h"

namespace rulesetmodel_py {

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
  for (std::size_t i = 0; i < block.prediction.size(); ++i) {
    if (!block.invalid.empty() && block.invalid[i] >= 0) {
      m_counter.AddInvalid();
      continue;
    }
    const std::uint32_t first = block.ruleOffsets[i];
    const std::uint32_t end = block.ruleOffsets[i + 1];
    m_fired.clear();
    for (std::uint32_t k = first; k < end; ++k) {
      m_fired.push_back(static_cast<std::uint32_t>(block.rules[k]));
    }
    const int target = targets.empty() ? -1 : targets[begin + i];
    m_counter.Add(m_fired.data(), m_fired.size(), block.prediction[i], block.confidence[i],
                  target);
  }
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
