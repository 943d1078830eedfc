// Rule selection across models: the vote, the misclassification-cost step
// (across models and inside a weightedSum model), decision-list exports,
// positions that name no category, and the result object's creation, reuse
// and replacement.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoring_model_builder.h"

namespace {

using namespace testing_support;
using Costs = std::map<std::string, std::map<std::string, double>>;

// One firstHit model that always answers `category` with `confidence`.
struct Answer {
  // Passed as the score of the model's single rule. It need not be one of the target's categories,
  // which the test without categories makes use of.
  std::string category;
  // Under firstHit this is the value the model brings to the vote; the rule's weight is fixed at
  // 1.0 and plays no part in the expected numbers.
  double confidence;
};

// Gives model m a rule named after its position, so fired identifiers can be traced back to
// models. The builder needs at least as many models as there are answers, and the callers run
// Finish first. A failed ASSERT_TRUE leaves only this helper, not the calling test.
void AddAnsweringModels(ScoringModelBuilder& b, const std::vector<Answer>& answers) {
  for (int m = 0; m < static_cast<int>(answers.size()); ++m) {
    const Answer& answer = answers[static_cast<size_t>(m)];
    b.SetMethod(m, RuleSetModel::firstHit);
    ASSERT_TRUE(b.AddRule(m, "m" + std::to_string(m), answer.category, 1.0, answer.confidence,
                          new TruePredicate()));
  }
}

// ------------------------------------------------------------------- vote

TEST(RuleSelectionTest, VoteAcrossModels) {
  // The expected numbers follow from adding up the models' values per category. For c1 0.3, c0 0.4
  // and c1 0.2, c1 has 0.5 of a total of 0.9 and wins, although c0 had the largest single value.
  struct Row {
    const char* label;
    std::vector<Answer> answers;
    const char* category;
    double confidence;
  };
  // When all values are zero, c0 is predicted though no model answered it, because the lowest
  // position wins a tie. A single model keeps 0.4; dividing by its own total would give 1.
  const Row rows[] = {
      {"greatest value wins, share of the total", {{"c1", 0.8}, {"c0", 0.6}}, "c1", 0.8 / 1.4},
      {"tie goes to the lower position", {{"c0", 0.5}, {"c1", 0.5}}, "c0", 0.5},
      {"all values zero: category 0, no division", {{"c2", 0.0}, {"c1", 0.0}, {"c2", 0.0}}, "c0",
       0.0},
      {"values of one category add up", {{"c1", 0.3}, {"c0", 0.4}, {"c1", 0.2}}, "c1", 0.5 / 0.9},
      {"one model: its own value, not divided", {{"c2", 0.4}}, "c2", 0.4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ScoringModelBuilder b({"c0", "c1", "c2"}, static_cast<int>(row.answers.size()));
    ASSERT_TRUE(b.Finish());
    AddAnsweringModels(b, row.answers);
    ASSERT_FALSE(b.Score({}).IsError());
    EXPECT_EQ(b.Prediction(), row.category);
    EXPECT_DOUBLE_EQ(b.Result()->GetConfidence(), row.confidence);
    // Every model's fired rule is listed, in model order.
    std::vector<std::string> ids;
    // Rebuilds the names that AddAnsweringModels gave, including those of models whose category
    // lost the vote.
    for (size_t m = 0; m < row.answers.size(); ++m) ids.push_back("m" + std::to_string(m));
    EXPECT_EQ(b.RuleResult()->GetRuleIDFire(), ids);
  }
}

// ------------------------------------------------------------------- cost

TEST(RuleSelectionTest, CostStepOnTheVote) {
  struct Row {
    const char* label;
    // An empty optional means that no cost table is handed over at all, which differs from handing
    // over one that is ignored.
    std::optional<Costs> costs;
    bool costsBeforeSetUp;
    const char* category;
    // After a move the confidence is the new category's own share: c0 has 0.6 of 1.4, not the 0.8
    // of the category that won the vote.
    double confidence;
  };
  // Vote totals (0.6, 0.8). With cost (c0, c1) = 1 and (c1, c0) = 5 the
  // expected costs are 0.8 for c0 and 3.0 for c1.
  const Costs moveToC0 = {{"c0", {{"c1", 1.0}}}, {"c1", {{"c0", 5.0}}}};
  // The outer key is the category predicted and the inner key the one it is weighed against. Here
  // c0 costs 0.8 * 5 = 4.0 and c1 costs 0.6 * 1 = 0.6, so c1 stays.
  const Costs keepC1 = {{"c0", {{"c1", 5.0}}}, {"c1", {{"c0", 1.0}}}};
  const Row rows[] = {
      {"no cost table", std::nullopt, false, "c1", 0.8 / 1.4},
      {"cost moves the prediction", moveToC0, false, "c0", 0.6 / 1.4},
      {"cost confirms the winner", keepC1, false, "c1", 0.8 / 1.4},
      // handed over before the categories exist: a matrix of zero rows for
      // two categories, which is ignored
      {"matrix with the wrong row count", moveToC0, true, "c1", 0.8 / 1.4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ScoringModelBuilder b({"c0", "c1"}, 2);
    if (row.costs && row.costsBeforeSetUp) b.Model().SetMisclassificationCost(*row.costs);
    ASSERT_TRUE(b.Finish());
    // The usual order: Finish has set up the categories, so the matrix gets a row for each of
    // them.
    if (row.costs && !row.costsBeforeSetUp) b.Model().SetMisclassificationCost(*row.costs);
    if (row.costsBeforeSetUp) {
      // Checks the precondition of this row. If the matrix did have two rows, the case would no
      // longer exercise the path that ignores it.
      ASSERT_NE(b.Model().GetCostMatrix().size(), 2u);
    }
    AddAnsweringModels(b, {{"c0", 0.6}, {"c1", 0.8}});
    ASSERT_FALSE(b.Score({}).IsError());
    EXPECT_EQ(b.Prediction(), row.category);
    EXPECT_DOUBLE_EQ(b.Result()->GetConfidence(), row.confidence);
  }
}

TEST(RuleSelectionTest, CostStepInsideAWeightedSumModel) {
  // Weight totals (0.6, 0.8) from two fired rules; the same costs as above
  // move the model's answer to c0, whose total is divided by the two rules.
  for (bool withCosts : {false, true}) {
    SCOPED_TRACE(withCosts);
    ScoringModelBuilder b({"c0", "c1"});
    ASSERT_TRUE(b.Finish());
    if (withCosts) {
      b.Model().SetMisclassificationCost({{"c0", {{"c1", 1.0}}}, {"c1", {{"c0", 5.0}}}});
    }
    // Under weightedSum the weights 0.6 and 0.8 decide; the confidence of 0.1 given to both rules
    // does not enter the result.
    b.SetMethod(0, RuleSetModel::weightedSum);
    ASSERT_TRUE(b.AddRule(0, "ra", "c0", 0.6, 0.1, new TruePredicate()));
    ASSERT_TRUE(b.AddRule(0, "rb", "c1", 0.8, 0.1, new TruePredicate()));
    ASSERT_FALSE(b.Score({}).IsError());
    EXPECT_EQ(b.Prediction(), withCosts ? "c0" : "c1");
    // The divisor is the number of fired rules, giving 0.3 with costs and 0.4 without. As there is
    // just one model, the vote does not divide the value again.
    EXPECT_DOUBLE_EQ(b.Result()->GetConfidence(), (withCosts ? 0.6 : 0.8) / 2);
  }
}

// ------------------------------------------------------- decision lists

TEST(RuleSelectionTest, DecisionListTakesTheLastModelAndLeavesTheConfidence) {
  ScoringModelBuilder b({"c0", "c1"}, 2);
  ASSERT_TRUE(b.Finish());
  b.Model().SetModelType(ScoreModel::kDecisionListModel);
  // Chosen so that both other paths would give c0: the vote by 0.9 against 0.2, and the costs by
  // 0.2 * 0 = 0 against 0.9 * 100 = 90. The answer c1 therefore shows that neither was applied.
  b.Model().SetMisclassificationCost({{"c0", {{"c1", 0.0}}}, {"c1", {{"c0", 100.0}}}});
  AddAnsweringModels(b, {{"c0", 0.9}, {"c1", 0.2}});
  ASSERT_FALSE(b.Score({}).IsError());
  EXPECT_EQ(b.Prediction(), "c1");
  // The newly created result still holds -1.0, because this path does not write a confidence.
  EXPECT_DOUBLE_EQ(b.Result()->GetConfidence(), -1.0);

  // A result handed in keeps the confidence it had.
  delete b.Result();
  // Result() gives access to the stored pointer itself, so the old object has to be deleted before
  // the assignment or it would leak.
  auto* handedIn = new RuleSetResult(b.Target());
  handedIn->SetConfidence(0.7);
  b.Result() = handedIn;
  ASSERT_FALSE(b.Score({}).IsError());
  EXPECT_EQ(b.Result(), handedIn);
  EXPECT_EQ(b.Prediction(), "c1");
  EXPECT_DOUBLE_EQ(handedIn->GetConfidence(), 0.7);
}

// ------------------------------------------------ positions without category

TEST(RuleSelectionTest, ModelWithoutCompiledRulesVotesItsDefault) {
  ScoringModelBuilder b({"a", "b"}, 2);
  ASSERT_TRUE(b.Finish());
  // A model without a rule still takes part through its default: a has 0.4 against 0.3 for b, so a
  // wins with 0.4 / 0.7.
  b.SetDefault(0, "b", 0.3);  // model 0 gets no rule
  b.SetMethod(1, RuleSetModel::firstHit);
  ASSERT_TRUE(b.AddRule(1, "r", "a", 1.0, 0.4, new TruePredicate()));
  ASSERT_FALSE(b.Score({}).IsError());
  EXPECT_EQ(b.Prediction(), "a");
  EXPECT_DOUBLE_EQ(b.Result()->GetConfidence(), 0.4 / 0.7);

  // With model 1's rule not firing either, both defaults vote: b wins.
  ScoringModelBuilder c({"a", "b"}, 2);
  ASSERT_TRUE(c.Finish());
  c.SetDefault(0, "b", 0.3);
  c.SetDefault(1, "a", 0.2);
  // The rule can never fire, so its confidence of 0.4 must not count. The default of 0.2 votes for
  // a instead, and b wins with 0.3 / 0.5.
  ASSERT_TRUE(c.AddRule(1, "r", "a", 1.0, 0.4, new FalsePredicate()));
  ASSERT_FALSE(c.Score({}).IsError());
  EXPECT_EQ(c.Prediction(), "b");
  EXPECT_DOUBLE_EQ(c.Result()->GetConfidence(), 0.3 / 0.5);
}

// With no categories the answers x and y have no position to collect votes under. A confidence is
// still computed: for two models it is the last value over the sum, 0.6 / 0.8 = 0.75.
TEST(RuleSelectionTest, TargetWithoutCategoriesGivesNoPrediction) {
  struct Row {
    const char* label;
    std::vector<Answer> answers;
    double confidence;
  };
  const Row rows[] = {
      {"one model", {{"x", 0.7}}, 0.7},
      {"two models: no vote, the last value over the total", {{"x", 0.2}, {"y", 0.6}}, 0.6 / 0.8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ScoringModelBuilder b({}, static_cast<int>(row.answers.size()));
    ASSERT_TRUE(b.Finish());
    // Guards the premise: with any category present the ordinary vote would run instead.
    ASSERT_EQ(b.Model().GetNumOfCategories(), 0);
    AddAnsweringModels(b, row.answers);
    // A handed-in result with a prediction: it is cleared, not kept.
    StringValue earlier("earlier");
    // The earlier prediction is a local that is destroyed before the builder. Scoring must have
    // replaced the pointer with null by then, or the result would refer to a dead object.
    auto* handedIn = new RuleSetResult(b.Target());
    handedIn->SetPrediction(&earlier);
    b.Result() = handedIn;
    ASSERT_FALSE(b.Score({}).IsError());
    EXPECT_EQ(b.Result(), handedIn);
    EXPECT_EQ(b.Result()->GetPrediction(), nullptr);
    EXPECT_DOUBLE_EQ(b.Result()->GetConfidence(), row.confidence);
    // The fired rules are recorded even though no prediction comes out of them.
    EXPECT_EQ(b.RuleResult()->GetRuleIDFire().size(), row.answers.size());
  }
}

// An object without models is not an error: scoring still creates a result, with a null prediction
// and a confidence written as 0.0.
TEST(RuleSelectionTest, ObjectWithoutModelsGivesNoPrediction) {
  ScoringModelBuilder b({"a", "b"}, 0);
  ASSERT_TRUE(b.Finish());
  ASSERT_EQ(b.Model().GetNumbOfModels(), 0);
  ASSERT_FALSE(b.Score({}).IsError());
  ASSERT_NE(b.RuleResult(), nullptr);
  EXPECT_EQ(b.Result()->GetPrediction(), nullptr);
  EXPECT_DOUBLE_EQ(b.Result()->GetConfidence(), 0.0);
}

// ----------------------------------------------------------------- result

// A rule-set result that counts its destructions.
class TrackedResult : public RuleSetResult {
 public:
  // Static, so the count can still be read after the object is gone.
  static int destroyed;
  using RuleSetResult::RuleSetResult;
  // The override compiles only if the base destructor is virtual, which also makes a deletion
  // through a base pointer count here.
  ~TrackedResult() override { ++destroyed; }
};
// A static member of this kind needs a definition outside the class. The test resets it before
// use, so earlier runs in the same process do not matter.
int TrackedResult::destroyed = 0;

TEST(RuleSelectionTest, NewResultIsReusedAndHoldsOnlyTheLatestCase) {
  ScoringModelBuilder b({"lo", "hi"});
  b.AddNumeric("x");
  ASSERT_TRUE(b.Finish());
  b.SetMethod(0, RuleSetModel::weightedSum);
  const ScoreDictVar* x = b.Var("x");
  // The three conditions overlap on purpose: 5 fires small and positive, -20 fires small alone,
  // and 50 fires positive and large.
  ASSERT_TRUE(b.AddRule(0, "small", "lo", 1.0, 0.1,
                        new SimplePredicate(x, SimplePredicate::kLessThan, 10.0)));
  ASSERT_TRUE(b.AddRule(0, "positive", "lo", 1.0, 0.1,
                        new SimplePredicate(x, SimplePredicate::kGreaterThan, 0.0)));
  ASSERT_TRUE(b.AddRule(0, "large", "hi", 1.0, 0.1,
                        new SimplePredicate(x, SimplePredicate::kGreaterOrEqual, 10.0)));

  // No result exists until the first call of Score creates one.
  ASSERT_EQ(b.Result(), nullptr);
  ASSERT_FALSE(b.Score({{"x", Cell::Number(5.0)}}).IsError());
  RuleSetResult* first = b.RuleResult();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetScoreResultType(), ScoreResult::kRuleSetResult);
  EXPECT_EQ(first->GetTarget(), b.Target());
  // The parentheses keep the commas inside the braces from splitting the macro's arguments; a list
  // with one element does not need them.
  EXPECT_EQ(first->GetRuleIDFire(), (std::vector<std::string>{"small", "positive"}));
  EXPECT_EQ(b.Prediction(), "lo");
  // The prediction is the target's own category value.
  EXPECT_EQ(first->GetPrediction(), b.Target()->GetValueLabels()[0].GetValue());


  // A result handed back is reused, not replaced: the tracked one is never
  // destroyed and its list holds only the latest case's rules.
  delete b.Result();
  TrackedResult::destroyed = 0;
  auto* tracked = new TrackedResult(b.Target());
  b.Result() = tracked;
  ASSERT_FALSE(b.Score({{"x", Cell::Number(5.0)}}).IsError());
  // The second case fires fewer rules than the first. If the list were not cleared, small and
  // positive from the first case would still be in it.
  ASSERT_FALSE(b.Score({{"x", Cell::Number(-20.0)}}).IsError());
  EXPECT_EQ(TrackedResult::destroyed, 0);
  EXPECT_EQ(b.Result(), tracked);
  EXPECT_EQ(tracked->GetRuleIDFire(), std::vector<std::string>{"small"});

  ASSERT_FALSE(b.Score({{"x", Cell::Number(50.0)}}).IsError());
  EXPECT_EQ(b.Result(), tracked);
  EXPECT_EQ(tracked->GetRuleIDFire(), (std::vector<std::string>{"positive", "large"}));
  EXPECT_EQ(b.Prediction(), "lo");  // tie: lo reached 1.0 first
  EXPECT_EQ(TrackedResult::destroyed, 0);
}

// A classification result of another kind that counts its destructions.
class ForeignResult : public ScoreClsResult {
 public:
  static int destroyed;
  ~ForeignResult() override { ++destroyed; }
  // The overrides up to GetPercent discard what they are given and return neutral values; they
  // exist to make the class concrete, so no prediction can come from this object.
  void SetPrediction(ScoreValue*) override {}
  const ScoreValue* GetPrediction() const override { return nullptr; }
  const ScoreDictVar* GetTarget() const override { return nullptr; }
  void SetConfidence(double) override {}
  double GetConfidence() const override { return 0.0; }
  // Reports a kind other than kRuleSetResult, and the class does not derive from RuleSetResult, so
  // it cannot hold the fired rules.
  ResultType GetScoreResultType() const override { return kClassificationResult; }
  bool AddValuePercent(ScoreValue*, double) override { return false; }
  double GetPercent(const ScoreValue*) const override { return 0.0; }
  const std::vector<std::pair<ScoreValue*, double>>& GetAllValuePercent() const override {
    return m_none;
  }

 private:
  // Stays empty. It is a member because GetAllValuePercent returns a reference, which must not
  // refer to a local.
  std::vector<std::pair<ScoreValue*, double>> m_none;
};
int ForeignResult::destroyed = 0;

// Handing over a result of the wrong kind also hands over its ownership: scoring deletes it once
// and stores a new RuleSetResult in its place.
TEST(RuleSelectionTest, ForeignResultIsDeletedAndReplaced) {
  ScoringModelBuilder b({"a", "b"});
  ASSERT_TRUE(b.Finish());
  ASSERT_TRUE(b.AddRule(0, "r", "b", 1.0, 0.9, new TruePredicate()));
  ForeignResult::destroyed = 0;
  ScoreResult* foreign = new ForeignResult();
  b.Result() = foreign;
  ASSERT_FALSE(b.Score({}).IsError());
  // After scoring, foreign points to a deleted object, so the checks use the static counter and
  // the new result, never that pointer.
  EXPECT_EQ(ForeignResult::destroyed, 1);
  ASSERT_NE(b.RuleResult(), nullptr);
  EXPECT_EQ(b.RuleResult()->GetTarget(), b.Target());
  EXPECT_EQ(b.Prediction(), "b");
  EXPECT_DOUBLE_EQ(b.Result()->GetConfidence(), 0.9);
  EXPECT_EQ(b.RuleResult()->GetRuleIDFire(), std::vector<std::string>{"r"});
}

}  // namespace
