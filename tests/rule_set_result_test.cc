// RuleSetResult: defaults, the fired-rule list and the constant answers of
// the percentage operations.
#include <gtest/gtest.h>

#include <memory>

#include "model/rule_set_result.h"

namespace {

using namespace KVZantor_931;

TEST(RuleSetResultTest, NewResultDefaults) {
  ScoreDictVar target("class", ScoreDictVar::kStringStorage, ScoreDictVar::kNominal);
  RuleSetResult result(&target);
  // A new result has confidence -1.0 and no prediction, so it can be told from a scored one whose
  // confidence is 0.
  EXPECT_EQ(result.GetConfidence(), -1.0);
  EXPECT_EQ(result.GetPrediction(), nullptr);
  EXPECT_EQ(result.GetTarget(), &target);
  EXPECT_TRUE(result.GetRuleIDFire().empty());
  // With no fired rule the first id is an empty string, so callers need not test the list
  // beforehand.
  EXPECT_EQ(result.GetFirstRuleID(), "");
  EXPECT_EQ(result.GetScoreResultType(), ScoreResult::kRuleSetResult);
  EXPECT_EQ(static_cast<int>(result.GetScoreResultType()), 15);

  ScoreDictVar other("other", ScoreDictVar::kNumericStorage, ScoreDictVar::kNominal);
  result.SetTarget(&other);
  EXPECT_EQ(result.GetTarget(), &other);
}

TEST(RuleSetResultTest, FiredRuleListKeepsOrderAndDuplicates) {
  // A null target is accepted; the list of fired rules does not depend on it.
  RuleSetResult result(nullptr);
  for (const char* id : {"a", "b", "a"}) result.SetRuleIDFire(id);
  // A rule id that is set twice is listed twice, and the first id is the oldest entry.
  EXPECT_EQ(result.GetRuleIDFire(), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(result.GetFirstRuleID(), "a");

  std::vector<std::string> copy = result.GetRuleIDFire();
  copy.clear();
  // Clearing the copy leaves the three stored ids in place.
  EXPECT_EQ(result.GetRuleIDFireList().size(), 3u);

  result.RemoveRuleIDs();
  EXPECT_TRUE(result.GetRuleIDFire().empty());
  EXPECT_EQ(result.GetFirstRuleID(), "");
}

// Through the host's classification interface: nothing is stored for the
// percentages, prediction and confidence are.
TEST(RuleSetResultTest, ClassificationInterface) {
  ScoreDictVar target("class", ScoreDictVar::kNumericStorage, ScoreDictVar::kNominal);
  NumericValue prediction(2.0);
  std::unique_ptr<ScoreClsResult> result = std::make_unique<RuleSetResult>(&target);
  // Even a valid value is turned down, so false here is the normal answer and no sign of bad
  // input.
  EXPECT_FALSE(result->AddValuePercent(&prediction, 0.5));
  EXPECT_FALSE(result->AddValuePercent(nullptr, 0.5));
  EXPECT_TRUE(result->GetAllValuePercent().empty());
  EXPECT_EQ(result->GetPercent(&prediction), -1.0);
  EXPECT_EQ(result->GetPercent(nullptr), -1.0);

  // The result keeps this very pointer and does not own it, as the last checks show. The value
  // must therefore live for as long as the result is read.
  result->SetPrediction(&prediction);
  result->SetConfidence(0.25);
  EXPECT_EQ(result->GetPrediction(), &prediction);
  EXPECT_EQ(result->GetConfidence(), 0.25);

  // Deleting the result leaves its prediction and target intact.
  result.reset();
  EXPECT_EQ(prediction.GetDouble(), 2.0);
  EXPECT_EQ(target.GetName(), "class");
}

}  // namespace
