// RuleSetModel: preparing and filling the result. The vote across models
// and the misclassification-cost step are in the engine
// (rule_set_engine.cc, category_choice.cc).
//
// Positions outside the category list. A model can answer a position that
// names no category (no categories at all, a default score code outside
// the list, or an unknown selection method). Such a model casts no vote;
// its value still counts in the total that the confidence is divided by. A
// final position outside the list leaves the prediction null.
#include <algorithm>
#include <cstddef>

#include "model/category_choice.h"
#include "model/rule_set_model.h"

namespace KVZantor_931 {

void RuleSetModel::SetUpScoreResult(ScoreResult*& result) {
  if (result != nullptr && result->GetScoreResultType() == ScoreResult::kRuleSetResult) {
    m_scoreResult = static_cast<RuleSetResult*>(result);
    m_scoreResult->RemoveRuleIDs();
    return;
  }
  delete result;  // another kind of result: replaced
  RuleSetResult* created = new RuleSetResult(m_targetVar);
  created->SetTarget(m_targetVar);
  m_scoreResult = created;
  result = created;
}

void RuleSetModel::FillRuleSetScoreResult(int position, double value, double total,
                                          ScoreResult*& result) {
  if (result == nullptr) return;
  result->SetPrediction(IsInList(position, m_categoryValues.size())
                            ? m_categoryValues[static_cast<std::size_t>(position)]
                            : nullptr);
  if (m_modelType == ScoreModel::kDecisionListModel) return;
  result->SetConfidence(ResultConfidence(value, total, m_numberOfModels));
}

}  // namespace KVZantor_931
