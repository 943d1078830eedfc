// RuleSetModel: construction, destruction and sizing of the per-model lists.
#include "model/rule_set_model.h"

#include "model/rule_set_engine.h"

namespace KVZantor_931 {

RuleSetModel::RuleSetModel() = default;

RuleSetModel::~RuleSetModel() {
  for (std::vector<SimpleRule*>& rules : m_simpleRules) {
    for (SimpleRule*& rule : rules) {
      delete rule;
      rule = nullptr;
    }
    rules.clear();
  }
  m_simpleRules.clear();
  for (ST_RuleSet*& ruleSet : m_ruleSets) {
    delete ruleSet;
    ruleSet = nullptr;
  }
  m_ruleSets.clear();
  // m_scoreResult belongs to the caller of GetScore; variables, category
  // values and the encoder belong to the host's dictionaries.
}

void RuleSetModel::SetModelType(ScoreModel::ModelType type) {
  m_modelType = type;
  m_engine.reset();
}

void RuleSetModel::SetNumberOfModels(int n) {
  if (n <= 0) return;
  if (!m_simpleRules.empty()) return;
  const auto count = static_cast<std::size_t>(n);
  m_allRuleSelectionMethods.assign(count, std::vector<RuleSetMethod>());
  m_ruleSelectionMethodUsed.assign(count, firstHit);
  m_simpleRules.assign(count, std::vector<SimpleRule*>());
  m_defaultScores.assign(count, std::string());
  m_defaultScoreIndexes.assign(count, 0);
  m_defaultConfidences.assign(count, 0.0);
  m_recordCounts.assign(count, -1.0);
  m_nbCorrects.assign(count, -1.0);
  m_targetNames.assign(count, std::string());
  m_predictorNames.assign(count, std::vector<std::string>());
  m_numberOfModels = n;
  m_numOfRules.assign(count, 0);
  m_engine.reset();
}

}  // namespace KVZantor_931
