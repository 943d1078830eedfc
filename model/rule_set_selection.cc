// RuleSetModel: combining the models of one object into one prediction, the
// misclassification-cost step, and preparing and filling the result.
//
// Positions outside the category list. A model can answer a position that
// names no category (no categories at all, a default score code outside
// the list, or an unknown selection method). Such a model casts no vote;
// its value still counts in the total that the confidence is divided by. A
// final position outside the list leaves the prediction null.
#include <algorithm>
#include <cstddef>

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

KVScore::KVStatus RuleSetModel::ScoreAllRuleSetModels(const ScoreCaseRecord* /*caseRecord*/,
                                                      ScoreResult*& result) {
  KVScore::KVStatus status;
  std::fill(m_categoryTotals.begin(), m_categoryTotals.end(), 0.0);
  int position = -1;
  double value = 0.0;
  double total = 0.0;
  for (int m = 0; m < m_numberOfModels; ++m) {
    int p = -1;
    double v = 0.0;
    ScoreOneRuleSetModel(m, p, v, result);
    total += v;
    if (IsInList(p, m_categoryTotals.size())) m_categoryTotals[static_cast<std::size_t>(p)] += v;
    position = p;
    value = v;
  }
  GetRuleSetScoreResult(m_categoryTotals, position, value);
  FillRuleSetScoreResult(position, value, total, result);
  return status;
}

void RuleSetModel::GetRuleSetScoreResult(const std::vector<double>& totals, int& position,
                                         double& value) {
  if (m_numberOfModels < 2 || m_modelType == ScoreModel::kDecisionListModel) return;
  PickupMaxWeightedOfCate(totals, position, value);
  ComputeXMiscClassCost(totals, position, value);
}

void RuleSetModel::PickupMaxWeightedOfCate(const std::vector<double>& totals, int& position,
                                           double& value) {
  if (totals.empty()) return;
  value = totals[0];
  position = 0;
  for (std::size_t i = 1; i < totals.size(); ++i) {
    if (totals[i] > value) {
      value = totals[i];
      position = static_cast<int>(i);
    }
  }
}

bool RuleSetModel::ComputeXMiscClassCost(const std::vector<double>& totals, int& position,
                                         double& value) {
  const auto n = static_cast<std::size_t>(m_numOfCategories > 0 ? m_numOfCategories : 0);
  if (m_costMatrix.size() != n || totals.size() < n) return false;
  for (const std::vector<double>& row : m_costMatrix) {
    if (row.size() != n) return false;
  }
  double bound = -NumericValue::GetSysmisValue();
  int best = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const std::vector<double>& row = m_costMatrix[i];
    double cost = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      if (j != i) cost += row[j] * totals[j];
    }
    if (cost < bound) {
      bound = cost;
      best = static_cast<int>(i);
    }
  }
  if (best == -1 || static_cast<std::size_t>(best) >= n || best == position) return true;
  position = best;
  value = totals[static_cast<std::size_t>(best)];
  return true;
}

void RuleSetModel::FillRuleSetScoreResult(int position, double value, double total,
                                          ScoreResult*& result) {
  if (result == nullptr) return;
  result->SetPrediction(IsInList(position, m_categoryValues.size())
                            ? m_categoryValues[static_cast<std::size_t>(position)]
                            : nullptr);
  if (m_modelType == ScoreModel::kDecisionListModel) return;
  double confidence = value;
  if (m_numberOfModels >= 2 && total > 0.0) confidence = value / total;
  result->SetConfidence(confidence);
}

}  // namespace KVZantor_931
