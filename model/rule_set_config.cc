// RuleSetModel: per-model configuration, rule records, variables by role and
// the misclassification-cost matrix.
#include "model/rule_set_model.h"

#include <algorithm>

#include "model/rule_set_engine.h"

namespace KVZantor_931 {

// Keeps per-model settings in parallel vectors indexed by the model number, and setters ignore a
// number that IsValidModel rejects. Setters for default score, default confidence, selection
// method and costs drop m_engine first, because an engine holds values taken when it was built.
// SetMisclassificationCost turns a table keyed by category text into a matrix indexed by category
// position, so it relies on the category values being in place before the call.
void RuleSetModel::SetTargetVarNameForModel(int model, const std::string& name) {
  if (!IsValidModel(model)) return;
  m_targetNames[static_cast<std::size_t>(model)] = name;
}

const std::string RuleSetModel::GetTargetNameFromModel(int model) {
  if (!IsValidModel(model)) return std::string();
  return m_targetNames[static_cast<std::size_t>(model)];
}

void RuleSetModel::SetPredictorNameForModel(int model, const std::vector<std::string>& names) {
  if (!IsValidModel(model)) return;
  m_predictorNames[static_cast<std::size_t>(model)] = names;
}

const std::vector<std::string> RuleSetModel::GetPredictorNameFromModel(int model) {
  if (!IsValidModel(model)) return std::vector<std::string>();
  return m_predictorNames[static_cast<std::size_t>(model)];
}

bool RuleSetModel::IsPredictorInModel(const std::string& name, int model) {
  if (!IsValidModel(model)) return false;
  for (const std::string& predictor : m_predictorNames[static_cast<std::size_t>(model)]) {
    if (predictor == name) return true;
  }
  return false;
}

// A text that names no declared category leaves the position as it was.
void RuleSetModel::SetDefaultScore(const std::string& score, int model) {
  // Build copies the default positions into the engine, so one built earlier would go on answering
  // the old default.
  m_engine.reset();
  if (!IsValidModel(model)) return;
  const auto slot = static_cast<std::size_t>(model);
  m_defaultScores[slot] = score;
  int position = 0;
  if (FindCategoryPosition(score, position)) m_defaultScoreIndexes[slot] = position;
}

void RuleSetModel::SetDefaultConfidence(double confidence, int model) {
  m_engine.reset();
  if (!IsValidModel(model)) return;
  m_defaultConfidences[static_cast<std::size_t>(model)] = confidence;
}

void RuleSetModel::SetRecordCount(double count, int model) {
  if (!IsValidModel(model)) return;
  m_recordCounts[static_cast<std::size_t>(model)] = count;
}

void RuleSetModel::SetnbCorrect(double count, int model) {
  if (!IsValidModel(model)) return;
  m_nbCorrects[static_cast<std::size_t>(model)] = count;
}

void RuleSetModel::SetAllRuleSelectionMethods(const std::vector<RuleSetMethod>& methods,
                                              int model) {
  m_engine.reset();
  if (!IsValidModel(model)) return;
  const auto slot = static_cast<std::size_t>(model);
  m_allRuleSelectionMethods[slot] = methods;
  // The first listed method becomes the one in use; an empty list keeps the earlier choice.
  if (!methods.empty()) m_ruleSelectionMethodUsed[slot] = methods.front();
}

void RuleSetModel::SetRuleSelectionMethodToUse(const std::vector<RuleSetMethod>& methods) {
  m_engine.reset();
  // Replaces the choice for all models at once, so the list may end up shorter than the number of
  // models.
  m_ruleSelectionMethodUsed = methods;
}

int RuleSetModel::GetRuleSelectionMethodUsedInModel(int model) const {
  // Checked against the list's own length, since the setter above can change it; -1 means no
  // method is known.
  if (model < 0 || model >= static_cast<int>(m_ruleSelectionMethodUsed.size())) return -1;
  return static_cast<int>(m_ruleSelectionMethodUsed[static_cast<std::size_t>(model)]);
}

void RuleSetModel::AddSimpleRule(SimpleRule* rule, int model) {
  if (!IsValidModel(model)) return;
  // A null rule is stored too; GetSimpleRule and Display skip it.
  m_simpleRules[static_cast<std::size_t>(model)].push_back(rule);
}

// Searches the models in order, so the first match wins when two rules share an id.
const SimpleRule* RuleSetModel::GetSimpleRule(const std::string& id) const {
  for (const std::vector<SimpleRule*>& rules : m_simpleRules) {
    for (const SimpleRule* rule : rules) {
      if (rule != nullptr && rule->GetRuleID() == id) return rule;
    }
  }
  return nullptr;
}

// The result is a new dictionary of variable copies that the caller must delete. Null means there
// is no target, no dictionary or no variable in that role.
ScoreDictionary* RuleSetModel::GetVarsOfRole(ScoreModel::VarRole role) const {
  const ScoreDictionary* dictionary = GetDictionary();
  if (m_targetVar == nullptr || dictionary == nullptr) return nullptr;
  auto* result = new BaseDictionary();
  if (role == ScoreModel::kTargetRole) {
    result->AddVariable(m_targetVar->GetName(), m_targetVar->Copy());
    return result;
  }
  // Stays false until a copy is accepted, so an empty result is deleted and answered as null.
  bool added = false;
  for (const ScoreDictVar* var : dictionary->GetVariables()) {
    if (var == nullptr || GetVarRole(var) != static_cast<int>(role)) continue;
    if (result->AddVariable(var->GetName(), var->Copy())) added = true;
  }
  if (added) return result;
  delete result;
  return nullptr;
}

void RuleSetModel::SetMisclassificationCost(
    const std::map<std::string, std::map<std::string, double>>& costs) {
  m_engine.reset();
  // Passing the stored table itself rebuilds the matrix without a copy.
  if (&costs != &m_misclassificationCosts) m_misclassificationCosts = costs;
  const auto n = static_cast<std::size_t>(m_numOfCategories > 0 ? m_numOfCategories : 0);
  // Costs start at 1 off the diagonal and 0 on it, so pairs the table leaves out keep 1.
  m_costMatrix.assign(n, std::vector<double>(n, 1.0));
  std::vector<std::string> texts(n);
  for (std::size_t i = 0; i < n; ++i) {
    m_costMatrix[i][i] = 0.0;
    const ScoreValue* value = i < m_categoryValues.size() ? m_categoryValues[i] : nullptr;
    if (value != nullptr) texts[i] = value->GetString();
  }
  // The table speaks of declared categories only; appended categories keep
  // the default costs.
  const auto declared = std::min(n, static_cast<std::size_t>(m_numOfDeclaredCategories > 0
                                                                 ? m_numOfDeclaredCategories
                                                                 : 0));
  for (std::size_t i = 0; i < declared; ++i) {
    const auto row = m_misclassificationCosts.find(texts[i]);
    if (row == m_misclassificationCosts.end()) continue;
    for (std::size_t j = 0; j < declared; ++j) {
      // A cost given for a correct answer is ignored. With categories yes and no, the table
      // yes:{yes:2, no:5} gives the rows {0, 5} and {1, 0}.
      if (j == i) continue;
      const auto cell = row->second.find(texts[j]);
      if (cell != row->second.end()) m_costMatrix[i][j] = cell->second;
    }
  }
}

}  // namespace KVZantor_931
