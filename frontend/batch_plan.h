// BatchPlan: what a front end needs of the shared model to score through
// the batch entry, prepared once per run: for every field of the input
// layout the predictor it feeds, the encoders of string predictors, and
// the texts of the categories and rule identifiers that the results are
// given in. Read-only after Build, so the workers share one.
#ifndef FRONTEND_BATCH_PLAN_H_
#define FRONTEND_BATCH_PLAN_H_

#include <string>
#include <vector>

#include "frontend/input_layout.h"
#include "host/model_framework.h"
#include "model/rule_set_model.h"

namespace ruleset_frontend {

struct BatchPlan {
  // Per layout field: the predictor index it feeds, or -1.
  std::vector<int> predictorOfField;
  // Per predictor: string storage, and the encoder (null: none; the value
  // is then always missing).
  std::vector<bool> isString;
  std::vector<const KVZantor_931::ValueEncoder*> encoders;
  // Text of each category position.
  std::vector<std::string> categoryTexts;
  // Identifier of each rule, by the batch's rule index (model by model,
  // each in rule order); the model keeps the texts.
  std::vector<const std::string*> ruleIds;

  // `model` must have been prepared for scoring and outlive the plan.
  static BatchPlan Build(const KVZantor_931::RuleSetModel& model, const InputLayout& layout);
};

}  // namespace ruleset_frontend

#endif  // FRONTEND_BATCH_PLAN_H_
