// Model state and configuration: sizing, per-model setters and getters,
// default scores, selection methods, rule records, variables by role and
// the misclassification-cost matrix.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/rule_set_model.h"
#include "tests/support/model_fixture.h"

namespace {

using namespace KVZantor_931;
using testing_support::ModelOver;
using testing_support::NewTargetVar;
using Model = RuleSetModel;

// Dictionary: target "class" with `categories` (numeric or string), numeric
// predictors x and y and an unused field z.
std::unique_ptr<RuleSetModel> MakeModel(bool stringTarget, const std::vector<std::string>& categories,
                                        int models = 1, bool setUp = true) {
  auto* dict = new BaseDictionary();
  dict->AddVariable("class", NewTargetVar(stringTarget, categories));
  for (const char* name : {"x", "y", "z"}) {
    dict->AddVariable(name, new ScoreDictVar(name, ScoreDictVar::kNumericStorage,
                                             ScoreDictVar::kContinuous));
  }
  // With setUp false the model is handed back before SetUp, without categories. Tests use that to
  // look at calls made too early.
  return ModelOver(dict, models, setUp);
}

// A number that counts its destruction.
class CountedValue : public NumericValue {
 public:
  // The counter belongs to the test and must outlive the value and its clones.
  CountedValue(double value, int* count) : NumericValue(value), m_count(count) {}
  ~CountedValue() override { ++*m_count; }
  // A clone shares the counter, so its destruction is counted too. An expected count therefore
  // covers the originals and whatever copies were deleted.
  ScoreValue* Clone() const override { return new CountedValue(GetDouble(), m_count); }

 private:
  int* m_count;
};

TEST(ModelStateTest, NewModel) {
  RuleSetModel model;
  EXPECT_EQ(model.GetNumbOfModels(), 0);
  EXPECT_EQ(model.GetModelType(), ScoreModel::kRuleSetModel);
  EXPECT_FALSE(model.GetPredictionOnly());
  // The setter has no effect on the getter, which goes on answering false.
  model.SetPredictionOnly(true);
  EXPECT_FALSE(model.GetPredictionOnly());
  EXPECT_TRUE(model.GetSimpleRules().empty());
  EXPECT_TRUE(model.GetCompiledRuleSets().empty());
  model.SetModelType(ScoreModel::kDecisionListModel);
  EXPECT_EQ(model.GetModelType(), ScoreModel::kDecisionListModel);
}

TEST(ModelStateTest, SizingOnceWithDefaults) {
  RuleSetModel model;
  // Zero and negative sizes are ignored and do not use up the one sizing that counts, so the call
  // with 3 below still works.
  model.SetNumberOfModels(0);
  model.SetNumberOfModels(-1);
  EXPECT_EQ(model.GetNumbOfModels(), 0);
  EXPECT_TRUE(model.GetDefaultScore().empty());

  model.SetNumberOfModels(3);
  // The first valid size stays: a second call neither grows the lists nor resets them.
  model.SetNumberOfModels(5);
  EXPECT_EQ(model.GetNumbOfModels(), 3);
  EXPECT_EQ(model.GetSimpleRules().size(), 3u);
  EXPECT_EQ(model.GetDefaultScore(), std::vector<std::string>(3, ""));
  EXPECT_EQ(model.GetDefaultConfidence(), std::vector<double>(3, 0.0));
  // The counts start at -1 while the confidence starts at 0, so a count that was not set can be
  // told from a real count of zero.
  EXPECT_EQ(model.GetRecordCount(), std::vector<double>(3, -1.0));
  EXPECT_EQ(model.GetnbCorrect(), std::vector<double>(3, -1.0));
  EXPECT_EQ(model.GetRuleSelectionMethodUsed(), std::vector<Model::RuleSetMethod>(3, Model::firstHit));
  EXPECT_EQ(model.GetAllRuleSelectionMethods().size(), 3u);
  EXPECT_EQ(model.GetDefaultScoreIndexes(), std::vector<int>(3, 0));
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(model.GetTargetNameFromModel(m), "");
    EXPECT_TRUE(model.GetPredictorNameFromModel(m).empty());
    EXPECT_TRUE(model.GetSimpleRules()[static_cast<size_t>(m)].empty());
  }
}

TEST(ModelStateTest, DestructionDeletesRules) {
  int deleted = 0;
  {
    // The model lives in this inner block so that its destructor has run before the count is
    // checked after the brace.
    auto model = MakeModel(false, {"1"}, 2);
    for (int m = 0; m < 2; ++m) {
      auto* rule = new SimpleRule("r" + std::to_string(m));
      // The counted value goes to the rule, which makes the deletion of the rule visible through
      // the counter.
      rule->AddValuePercent(new CountedValue(1.0, &deleted), 1.0);
      // The null second entry checks that destroying a rule copes with gaps in its list of splits.
      std::vector<ScoreSplitVar*> splits{new ScoreSplitVar(model->GetDictionary()->GetVariable("x")),
                                         nullptr};
      rule->SetSplitVar(splits);
      // Compiling leaves the ownership of the rule where it was; AddSimpleRule on the next line is
      // what hands it to the model. Were the rule released through both paths, its value would be
      // deleted twice.
      ASSERT_TRUE(model->AddPredicateToRule(m, rule, new TruePredicate()));
      model->AddSimpleRule(rule, m);
    }
    model->AddSimpleRule(nullptr, 0);  // a null entry is passed over
  }
  // One counted value per rule and two rules, one in each model, give 2. A smaller count would
  // mean that a rule was not deleted.
  EXPECT_EQ(deleted, 2);
  RuleSetModel neverSized;  // destroying an empty model is safe
}

TEST(ConfigTest, InvalidModelNumbersAreIgnored) {
  auto model = MakeModel(false, {"0", "1"}, 2);
  // The values lie just outside the valid range, which is 0 to 1 for two models.
  for (int m : {-1, 2}) {
    SCOPED_TRACE(m);
    model->SetTargetVarNameForModel(m, "t");
    model->SetPredictorNameForModel(m, {"x"});
    model->SetDefaultScore("1", m);
    model->SetDefaultConfidence(0.5, m);
    model->SetRecordCount(5.0, m);
    model->SetnbCorrect(4.0, m);
    model->SetAllRuleSelectionMethods({Model::weightedMax}, m);
    // Getters for a bad number answer with a neutral value: an empty name, an empty list, false,
    // or -1 for the selection method.
    EXPECT_EQ(model->GetTargetNameFromModel(m), "");
    EXPECT_TRUE(model->GetPredictorNameFromModel(m).empty());
    EXPECT_FALSE(model->IsPredictorInModel("x", m));
    EXPECT_EQ(model->GetRuleSelectionMethodUsedInModel(m), -1);
    // The rule is on the stack on purpose. Had the model stored it, the destructor of the model
    // would later delete an object that was not allocated with new.
    SimpleRule rule("kept");
    model->AddSimpleRule(&rule, m);  // not stored; stays the caller's
  }
  EXPECT_EQ(model->GetDefaultScore(), std::vector<std::string>(2, ""));
  EXPECT_EQ(model->GetDefaultConfidence(), std::vector<double>(2, 0.0));
  EXPECT_EQ(model->GetRecordCount(), std::vector<double>(2, -1.0));
  EXPECT_EQ(model->GetnbCorrect(), std::vector<double>(2, -1.0));
  EXPECT_EQ(model->GetDefaultScoreIndexes(), std::vector<int>(2, 0));
  EXPECT_TRUE(model->GetAllRuleSelectionMethods()[0].empty());
  EXPECT_TRUE(model->GetSimpleRules()[0].empty());
  EXPECT_TRUE(model->GetSimpleRules()[1].empty());

  // Before the sizing there is no valid model number, so even 0 is ignored.
  RuleSetModel unsized;
  unsized.SetTargetVarNameForModel(0, "t");
  EXPECT_EQ(unsized.GetTargetNameFromModel(0), "");
}

TEST(ConfigTest, PerModelValues) {
  auto model = MakeModel(false, {"0", "1"}, 2);
  model->SetTargetVarNameForModel(1, "class");
  model->SetPredictorNameForModel(1, {"Age", "Income"});
  model->SetDefaultConfidence(0.8, 1);
  model->SetRecordCount(-3.0, 1);  // not validated
  model->SetnbCorrect(80.0, 0);
  EXPECT_EQ(model->GetTargetNameFromModel(1), "class");
  EXPECT_EQ(model->GetTargetNameFromModel(0), "");
  EXPECT_EQ(model->GetPredictorNameFromModel(1), (std::vector<std::string>{"Age", "Income"}));
  // The entry of model 0 keeps its default of 0.0, as setting one model must not touch the other.
  // The two lists below are checked in the same way.
  EXPECT_EQ(model->GetDefaultConfidence(), (std::vector<double>{0.0, 0.8}));
  EXPECT_EQ(model->GetRecordCount(), (std::vector<double>{-1.0, -3.0}));
  EXPECT_EQ(model->GetnbCorrect(), (std::vector<double>{80.0, -1.0}));

  // Names are matched exactly, including case and trailing spaces, and against the list of the
  // given model alone. "Age" is found in model 1 but not in model 0, whose list is empty.
  const struct {
    std::string name;
    int model;
    bool found;
  } lookups[] = {{"Age", 1, true}, {"age", 1, false}, {"Income", 1, true},
                 {"Age ", 1, false}, {"", 1, false},   {"Age", 0, false}};
  for (const auto& l : lookups) {
    EXPECT_EQ(model->IsPredictorInModel(l.name, l.model), l.found) << l.name << " " << l.model;
  }
}

TEST(ConfigTest, DefaultScorePositions) {
  struct Step {
    std::string score;
    int position;  // after the call
  };
  // The text is stored whatever it is, but the position moves only when the text names a category.
  // For the numeric target "1" gives 1, "0" gives 0 and "1.0" gives 1 again, matched by value;
  // "7", "abc" and the empty text then leave it at 1. For the string target "zz" leaves the 1 set
  // by "b".
  const struct {
    bool stringTarget;
    std::vector<Step> steps;
  } cases[] = {
      {false, {{"1", 1}, {"0", 0}, {"1.0", 1}, {"7", 1}, {"abc", 1}, {"", 1}}},
      {true, {{"b", 1}, {"zz", 1}, {"c", 2}, {"", 2}, {"a", 0}}},
  };
  for (const auto& c : cases) {
    auto model = c.stringTarget ? MakeModel(true, {"a", "b", "c"}) : MakeModel(false, {"0", "1"});
    // The steps run on one model in this order, because an unmatched score is expected to keep the
    // position of the step before it.
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.score);
      model->SetDefaultScore(s.score, 0);
      EXPECT_EQ(model->GetDefaultScore()[0], s.score);
      EXPECT_EQ(model->GetDefaultScoreIndexes()[0], s.position);
    }
  }
  // Before SetUp there are no categories to resolve against.
  auto early = MakeModel(false, {"0", "1"}, 1, false);
  early->SetDefaultScore("1", 0);
  // After SetUp the same score would give position 1, so a default that is set too early keeps its
  // text but not its category.
  EXPECT_EQ(early->GetDefaultScoreIndexes()[0], 0);
}

TEST(ConfigTest, SelectionMethods) {
  auto model = MakeModel(false, {"1"}, 2);
  model->SetAllRuleSelectionMethods({Model::weightedMax, Model::firstHit}, 0);
  // The first method in the list becomes the one in use, here weightedMax with code 2.
  EXPECT_EQ(model->GetRuleSelectionMethodUsedInModel(0), 2);
  EXPECT_EQ(model->GetAllRuleSelectionMethods()[0],
            (std::vector<Model::RuleSetMethod>{Model::weightedMax, Model::firstHit}));
  // An empty list clears the available methods but has no first entry to select, so the method in
  // use stays at 2.
  model->SetAllRuleSelectionMethods({}, 0);
  EXPECT_EQ(model->GetRuleSelectionMethodUsedInModel(0), 2);
  EXPECT_TRUE(model->GetAllRuleSelectionMethods()[0].empty());
  EXPECT_EQ(model->GetRuleSelectionMethodUsedInModel(1), 0);

  // This replaces the whole list of methods in use, and its length need not match the number of
  // models. With three entries for two models, index 2 is answered too and 3 gives -1.
  model->SetRuleSelectionMethodToUse({Model::weightedSum, Model::weightedMax, Model::firstHit});
  EXPECT_EQ(model->GetRuleSelectionMethodUsedInModel(0), 1);
  EXPECT_EQ(model->GetRuleSelectionMethodUsedInModel(2), 0);  // bounded by the list
  EXPECT_EQ(model->GetRuleSelectionMethodUsedInModel(3), -1);
  model->SetRuleSelectionMethodToUse({});
  EXPECT_EQ(model->GetRuleSelectionMethodUsedInModel(0), -1);
}

TEST(ConfigTest, SimpleRuleLookupOrder) {
  auto model = MakeModel(false, {"1"}, 2);
  auto* late = new SimpleRule("r");
  auto* early = new SimpleRule("r");
  auto* second = new SimpleRule("r");
  auto* other = new SimpleRule("q");
  // The rule of model 1 is added first so that the order of insertion and the order of model
  // numbers disagree.
  model->AddSimpleRule(late, 1);
  model->AddSimpleRule(nullptr, 0);
  model->AddSimpleRule(other, 0);
  model->AddSimpleRule(early, 0);
  model->AddSimpleRule(second, 0);
  // The search goes through the models by number and, within a model, in order of insertion. It
  // passes over the null entry, finds `early` in model 0 and does not get as far as `second` or
  // `late`.
  EXPECT_EQ(model->GetSimpleRule("r"), early);
  EXPECT_EQ(model->GetSimpleRule("q"), other);
  EXPECT_EQ(model->GetSimpleRule("R"), nullptr);
  EXPECT_EQ(model->GetSimpleRule(""), nullptr);
  // The null pointer was stored as an entry of its own, so whoever walks this list has to check
  // for it.
  EXPECT_EQ(model->GetSimpleRules()[0], (std::vector<SimpleRule*>{nullptr, other, early, second}));
  EXPECT_EQ(model->GetSimpleRules()[1], (std::vector<SimpleRule*>{late}));
}

std::vector<std::string> Names(const ScoreDictionary* dict) {
  std::vector<std::string> names;
  // A null dictionary gives an empty list, so a failed query shows as a mismatch and not as a
  // crash.
  if (dict == nullptr) return names;
  for (const ScoreDictVar* var : dict->GetVariables()) names.push_back(var->GetName());
  return names;
}

TEST(ConfigTest, VarsOfRole) {
  auto model = MakeModel(false, {"1", "2"});
  SimpleRule rule("r");
  ASSERT_TRUE(model->AddPredicateToRule(
      0, &rule,
      new CompoundPredicate(ScorePredicate::kAnd,
                            {new SimplePredicate(model->GetDictionary()->GetVariable("y"),
                                                 SimplePredicate::kEqual, 1.0),
                             new SimplePredicate(model->GetDictionary()->GetVariable("x"),
                                                 SimplePredicate::kEqual, 1.0)})));

  // The caller owns the returned dictionary, hence the unique_ptr. Its variables are copies, as
  // the address checks below show, so deleting it leaves the model's own variables alone.
  std::unique_ptr<ScoreDictionary> targets(model->GetVarsOfRole(ScoreModel::kTargetRole));
  ASSERT_NE(targets, nullptr);
  EXPECT_EQ(Names(targets.get()), (std::vector<std::string>{"class"}));
  const ScoreDictVar* copy = targets->GetVariable("class");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, model->GetTargetVar());
  EXPECT_EQ(copy->GetCategoryCount(), 2);

  // Dictionary order, not the order of registration.
  std::unique_ptr<ScoreDictionary> predictors(model->GetVarsOfRole(ScoreModel::kPredictorRole));
  // The compound names y before x, so registration order would give y, x. The field z has no
  // condition and is therefore not listed.
  EXPECT_EQ(Names(predictors.get()), (std::vector<std::string>{"x", "y"}));
  EXPECT_NE(predictors->GetVariable("x"), model->GetDictionary()->GetVariable("x"));

  // When no variable has the role the answer is null and not an empty dictionary.
  EXPECT_EQ(model->GetVarsOfRole(ScoreModel::kSupplementaryRole), nullptr);

  auto notSetUp = MakeModel(false, {"1"}, 1, false);
  RuleSetModel noDictionary;
  // Both models give null for either role: one has a dictionary but no SetUp, the other has no
  // dictionary.
  for (auto role : {ScoreModel::kTargetRole, ScoreModel::kPredictorRole}) {
    EXPECT_EQ(notSetUp->GetVarsOfRole(role), nullptr);
    EXPECT_EQ(noDictionary.GetVarsOfRole(role), nullptr);
  }
}

TEST(ConfigTest, CostMatrix) {
  auto model = MakeModel(true, {"a", "b", "c"});
  // The outer key picks the row and the inner key the column. The cost 2 for a and b goes to row
  // 0, column 1, and the 3 for c and a to row 2, column 0. The 5 for c with itself is dropped
  // because the diagonal stays 0, the key zz names no category, and pairs not mentioned cost 1.
  std::map<std::string, std::map<std::string, double>> costs{
      {"a", {{"b", 2.0}}},
      {"c", {{"c", 5.0}, {"a", 3.0}}},
      {"zz", {{"a", 9.0}}},
  };
  model->SetMisclassificationCost(costs);
  const std::vector<std::vector<double>> expected{{0, 2, 1}, {1, 0, 1}, {3, 1, 0}};
  EXPECT_EQ(model->GetCostMatrix(), expected);

  // Each call rebuilds the matrix from the table it is given.
  model->SetMisclassificationCost({{"b", {{"c", 4.0}}}});
  // The 2 and the 3 of the first table are back to the default 1, so nothing carries over between
  // calls.
  EXPECT_EQ(model->GetCostMatrix(),
            (std::vector<std::vector<double>>{{0, 1, 1}, {1, 0, 4}, {1, 1, 0}}));

  // Numeric categories are matched by their text.
  auto numeric = MakeModel(false, {"1", "2.5"});
  // "1.0" is not the text of the category 1, so its 7.0 is ignored and 0.25 stands. Default scores
  // behave differently: there "1.0" does match 1.
  numeric->SetMisclassificationCost({{"2.5", {{"1", 0.25}, {"1.0", 7.0}}}});
  EXPECT_EQ(numeric->GetCostMatrix(), (std::vector<std::vector<double>>{{0, 1}, {0.25, 0}}));

  auto early = MakeModel(true, {"a", "b"}, 1, false);
  early->SetMisclassificationCost(costs);
  // Without categories the matrix has no size, so a table given before SetUp leaves it empty.
  EXPECT_TRUE(early->GetCostMatrix().empty());
}

}  // namespace
