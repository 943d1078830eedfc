/*
 * Turns the model's predictors, categories and rules into flat tables indexed by position,
 * matching predictors to layout fields by name.
 */
#include "frontend/batch_plan.h"

namespace ruleset_frontend {

using KVZantor_931::RuleSetModel;
using KVZantor_931::ScoreDictVar;

BatchPlan BatchPlan::Build(const RuleSetModel& model, const InputLayout& layout) {
  BatchPlan plan;
  const std::vector<const ScoreDictVar*>& predictors = model.GetPredictorVars();
  plan.predictorOfField.assign(layout.fieldNames.size(), -1);
  for (std::size_t p = 0; p < predictors.size(); ++p) {
    const ScoreDictVar* var = predictors[p];
    const bool isString = var != nullptr && var->IsStringStorage();
    plan.isString.push_back(isString);
    plan.encoders.push_back(isString ? var->GetValueEncoder() : nullptr);
    // Checked only after both pushes, so isString and encoders stay aligned with p even for a null
    // predictor.
    if (var == nullptr) continue;
    for (std::size_t f = 0; f < layout.fieldNames.size(); ++f) {
      // No break here: fields that repeat a name all feed the predictor, and of predictors sharing
      // a name the last wins.
      if (layout.fieldNames[f] == var->GetName()) plan.predictorOfField[f] = static_cast<int>(p);
    }
  }
  for (const KVZantor_931::ScoreValue* value : model.GetCategoryValues()) {
    plan.categoryTexts.push_back(value != nullptr ? value->GetString() : std::string());
  }
  const std::vector<RuleSetModel::ST_RuleSet*>& ruleSets = model.GetCompiledRuleSets();
  for (int m = 0; m < model.GetNumbOfModels(); ++m) {
    const auto slot = static_cast<std::size_t>(m);
    // A skipped model takes no indexes: after 2 rules in model 0 and a null model 1, model 2
    // starts at index 2.
    if (slot >= ruleSets.size() || ruleSets[slot] == nullptr) continue;
    for (const RuleSetModel::ST_Rule& rule : ruleSets[slot]->rules) plan.ruleIds.push_back(&rule.ruleID);
  }
  return plan;
}

}  // namespace ruleset_frontend
