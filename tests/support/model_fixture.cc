/*
 * Builds rule set models by hand for tests. NewTargetVar and ModelOver agree on the variable name
 * "class", so the variable made by the first can serve as the target of the second once it is in
 * the dictionary.
 */
#include "tests/support/model_fixture.h"

#include <gtest/gtest.h>

namespace testing_support {

ScoreDictVar* NewTargetVar(bool stringTarget, const std::vector<std::string>& categories) {
  auto* target = new ScoreDictVar(
      "class", stringTarget ? ScoreDictVar::kStringStorage : ScoreDictVar::kNumericStorage,
      ScoreDictVar::kNominal);
  for (const std::string& c : categories) {
    // The casts give both branches one pointer type, as the conditional operator requires.
    ScoreValue* value = stringTarget ? static_cast<ScoreValue*>(new StringValue(c))
                                     : static_cast<ScoreValue*>(new NumericValue(c));
    target->AddValue(value, ScoreDictVar::kValid);
  }
  return target;
}

std::unique_ptr<RuleSetModel> ModelOver(BaseDictionary* dictionary, int models, bool setUp) {
  auto model = std::make_unique<RuleSetModel>();
  model->SetScoreDictionary(dictionary);
  model->SetVarRole("class", ScoreModel::kTargetRole);
  model->SetNumberOfModels(models);
  if (setUp) {
    // A failed EXPECT_TRUE does not end the test, so the model is returned either way.
    EXPECT_TRUE(model->SetUp());
  }
  return model;
}

bool CompileRule(RuleSetModel& model, int index, const std::string& id, const std::string& score,
                 double weight, double confidence, ScorePredicate* predicate) {
  auto* rule = new SimpleRule(id);
  rule->SetScoreValue(score);
  rule->SetRuleWeight(weight);
  rule->SetRuleConfidence(confidence);
  // The rule is not yet the model's at this point, so a refusal leaves it to be deleted here.
  if (!model.AddPredicateToRule(index, rule, predicate)) {
    delete rule;
    return false;
  }
  model.AddSimpleRule(rule, index);
  return true;
}

}  // namespace testing_support
