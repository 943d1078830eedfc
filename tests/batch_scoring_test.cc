// The batch entry: its refusals, one prepared model scored from several
// threads at once, and the plain function table answering what the C++
// functions answer. Agreement with GetScore and the reference evaluator on
// generated models is checked in reference_scoring_test.cc.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "model/batch_entry.h"
#include "model/rule_set_batch.h"
#include "tests/support/pmml_test_support.h"

namespace {

using namespace testing_support;

// 300 weightedSum rules, each on its own threshold of x (so the rows span
// several words of rule bits) and some also on the colour.
std::string ManyRules() {
  std::string rules;
  for (int k = 0; k < 300; ++k) {
    const std::string x = "<SimplePredicate field=\"x\" operator=\"" +
                          std::string(k % 2 ? "lessOrEqual" : "greaterThan") + "\" value=\"" +
                          std::to_string(k * 0.01) + "\"/>";
    const std::string predicate =
        k % 3 == 0 ? "<CompoundPredicate booleanOperator=\"and\">" + x +
                         "<SimplePredicate field=\"color\" operator=\"equal\" value=\"red\"/>"
                         "</CompoundPredicate>"
                   : x;
    rules += "<SimpleRule id=\"r" + std::to_string(k) + "\" score=\"" +
             (k % 2 ? "low" : "high") + "\" weight=\"" + std::to_string(1 + k % 5) + "\">" +
             predicate + "</SimpleRule>";
  }
  return PmmlDocument(
      "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/>"
      "<DataField name=\"color\" optype=\"categorical\" dataType=\"string\">"
      "<Value value=\"red\"/><Value value=\"blue\"/></DataField>"
      "<DataField name=\"risk\" optype=\"categorical\" dataType=\"string\">"
      "<Value value=\"low\"/><Value value=\"high\"/></DataField>",
      "<RuleSetModel functionName=\"classification\"><MiningSchema>"
      "<MiningField name=\"x\"/><MiningField name=\"color\"/>"
      "<MiningField name=\"risk\" usageType=\"predicted\"/></MiningSchema>"
      "<RuleSet defaultScore=\"low\" defaultConfidence=\"0.1\">"
      "<RuleSelectionMethod criterion=\"weightedSum\"/>" +
          rules + "</RuleSet></RuleSetModel>");
}

// Cases as rows in predictor order (x first, colour second: the order the
// rules meet them).
std::vector<double> Cases(int count) {
  std::vector<double> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back(i % 17 == 0 ? NumericValue::GetSysmisValue() : (i % 320) * 0.01);
    rows.push_back(i % 5 == 0 ? -1.0 : i % 2);
  }
  return rows;
}

struct Outputs {
  std::vector<int> positions;
  std::vector<double> confidences;
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> fired;
  bool operator==(const Outputs& other) const {
    return positions == other.positions && confidences == other.confidences &&
           offsets == other.offsets && fired == other.fired;
  }
};

Outputs Copy(const RuleSetBatch& batch) {
  const std::size_t n = batch.GetCaseCount();
  Outputs out;
  out.positions.assign(batch.GetPositions(), batch.GetPositions() + n);
  out.confidences.assign(batch.GetConfidences(), batch.GetConfidences() + n);
  out.offsets.assign(batch.GetFiredOffsets(), batch.GetFiredOffsets() + n + 1);
  out.fired.assign(batch.GetFiredRules(), batch.GetFiredRules() + out.offsets.back());
  return out;
}

// A value located among n thresholds of one field, for every n around
// the blocks the search works in (with the missing value and the missing
// code, a field of n comparison values holds n + 2 thresholds): rule k,
// x <= k / 4, fires exactly when x is on or below its threshold, for x on
// each threshold, the doubles either side of it, the infinities and a
// missing x.
TEST(BatchScoringTest, ValuesLocatedOnAndBesideEveryThreshold) {
  for (int n = 1; n <= 70; ++n) {
    SCOPED_TRACE("thresholds: " + std::to_string(n));
    std::string rules;
    for (int k = 0; k < n; ++k) {
      rules += "<SimpleRule id=\"r" + std::to_string(k) +
               "\" score=\"high\"><SimplePredicate field=\"x\" operator=\"lessOrEqual\" "
               "value=\"" + std::to_string(k * 0.25) + "\"/></SimpleRule>";
    }
    auto model = Translate(PmmlDocument(
        "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/>"
        "<DataField name=\"risk\" optype=\"categorical\" dataType=\"string\">"
        "<Value value=\"low\"/><Value value=\"high\"/></DataField>",
        "<RuleSetModel functionName=\"classification\"><MiningSchema>"
        "<MiningField name=\"x\"/><MiningField name=\"risk\" usageType=\"predicted\"/>"
        "</MiningSchema><RuleSet defaultScore=\"low\">"
        "<RuleSelectionMethod criterion=\"weightedSum\"/>" + rules + "</RuleSet></RuleSetModel>"));
    ASSERT_NE(model, nullptr);
    model->PrepareScoring();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> cases = {-inf, inf, NumericValue::GetSysmisValue()};
    for (int k = 0; k < n; ++k) {
      const double t = k * 0.25;
      cases.insert(cases.end(), {std::nextafter(t, -inf), t, std::nextafter(t, inf)});
    }
    RuleSetBatch batch;
    ASSERT_TRUE(ScoreRows(*model, cases.data(), 1, 1, cases.size(), batch));
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const double x = cases[i];
      std::vector<std::uint32_t> expected;
      for (int k = 0; k < n && i != 2; ++k) {
        if (x <= k * 0.25) expected.push_back(static_cast<std::uint32_t>(k));
      }
      const std::vector<std::uint32_t> fired(batch.GetFiredRules() + batch.GetFiredOffsets()[i],
                                             batch.GetFiredRules() + batch.GetFiredOffsets()[i + 1]);
      EXPECT_EQ(fired, expected) << "x = " << x;
    }
  }
}

TEST(BatchScoringTest, RefusesAModelNotPreparedAndColumnsThatDoNotFit) {
  auto model = Translate(ManyRules());
  ASSERT_NE(model, nullptr);
  const std::vector<double> rows = Cases(4);
  RuleSetBatch batch;
  EXPECT_FALSE(ScoreRows(*model, rows.data(), 2, 2, 4, batch));
  model->PrepareScoring();
  EXPECT_FALSE(ScoreRows(*model, rows.data(), 1, 1, 4, batch));  // two predictors
  EXPECT_FALSE(ScoreRows(*model, rows.data(), 2, 1, 4, batch));  // stride below the width
  EXPECT_EQ(batch.GetCaseCount(), 0u);
  ASSERT_TRUE(ScoreRows(*model, rows.data(), 2, 2, 4, batch));
  EXPECT_EQ(batch.GetCaseCount(), 4u);
  EXPECT_EQ(batch.GetFiredOffsets()[0], 0u);
}

TEST(BatchScoringTest, ThreadsShareOnePreparedModel) {
  auto model = Translate(ManyRules());
  ASSERT_NE(model, nullptr);
  model->PrepareScoring();
  const std::vector<double> rows = Cases(3000);
  RuleSetBatch alone;
  ASSERT_TRUE(ScoreRows(*model, rows.data(), 2, 2, 3000, alone));
  const Outputs expected = Copy(alone);
  EXPECT_GT(expected.fired.size(), 3000u);  // most cases fire several rules

  std::vector<Outputs> got(4);
  std::vector<std::thread> threads;
  for (Outputs& out : got) {
    threads.emplace_back([&model, &rows, &out] {
      RuleSetBatch batch;
      for (int round = 0; round < 5; ++round) {
        if (!ScoreRows(*model, rows.data(), 2, 2, 3000, batch)) return;
      }
      out = Copy(batch);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const Outputs& out : got) EXPECT_TRUE(out == expected);
}

TEST(BatchScoringTest, FunctionTableAnswersAsTheFunctions) {
  auto model = Translate(ManyRules());
  ASSERT_NE(model, nullptr);
  const RuleSetBatchEntry* entry = GiveMyBatchEntry();
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->prepare(model.get()));
  const std::vector<double> rows = Cases(200);
  RuleSetBatch direct;
  ASSERT_TRUE(ScoreRows(*model, rows.data(), 2, 2, 200, direct));

  RuleSetBatch* batch = entry->newBatch();
  ASSERT_TRUE(entry->scoreRows(model.get(), rows.data(), 2, 2, 200, batch));
  EXPECT_EQ(entry->caseCount(batch), 200u);
  EXPECT_TRUE(Copy(*batch) == Copy(direct));
  std::vector<double> x;
  std::vector<double> color;
  for (std::size_t i = 0; i < rows.size(); i += 2) {
    x.push_back(rows[i]);
    color.push_back(rows[i + 1]);
  }
  const double* const columns[] = {x.data(), color.data()};
  ASSERT_TRUE(entry->scoreColumns(model.get(), columns, 2, 200, batch));
  EXPECT_TRUE(Copy(*batch) == Copy(direct));
  entry->deleteBatch(batch);

  EXPECT_FALSE(entry->prepare(nullptr));
  EXPECT_FALSE(entry->scoreRows(nullptr, rows.data(), 2, 2, 200, &direct));
}

// Rows are scored where they lie unless a value must change first (a
// number the dictionary declares missing): either way they score as the
// same cases given by columns, rows wider than the predictors included.
TEST(BatchScoringTest, RowsInPlaceAndCopiedScoreAsColumns) {
  for (const bool declaresMissing : {false, true}) {
    SCOPED_TRACE(declaresMissing ? "x declares -1 missing" : "no missing numbers");
    std::string document = ManyRules();
    if (declaresMissing) {
      const std::string plain = "dataType=\"double\"/>";
      const std::size_t at = document.find(plain);
      ASSERT_NE(at, std::string::npos);
      document.replace(at, plain.size(),
                       "dataType=\"double\"><Value value=\"-1\" property=\"missing\"/>"
                       "</DataField>");
    }
    auto model = Translate(document);
    ASSERT_NE(model, nullptr);
    model->PrepareScoring();
    // Three values a row, the last one no predictor's; every seventh x is
    // -1 and every eleventh missing.
    const int count = 300;
    std::vector<double> rows;
    std::vector<double> x;
    std::vector<double> color;
    for (int i = 0; i < count; ++i) {
      x.push_back(i % 7 == 0    ? -1.0
                  : i % 11 == 0 ? NumericValue::GetSysmisValue()
                                : (i % 320) * 0.01);
      color.push_back(i % 5 == 0 ? -1.0 : i % 2);
      rows.insert(rows.end(), {x.back(), color.back(), 1e300});
    }
    RuleSetBatch fromRows;
    ASSERT_TRUE(ScoreRows(*model, rows.data(), 2, 3, count, fromRows));
    RuleSetBatch fromColumns;
    const double* const columns[] = {x.data(), color.data()};
    ASSERT_TRUE(ScoreColumns(*model, columns, 2, count, fromColumns));
    const Outputs got = Copy(fromRows);
    EXPECT_TRUE(got == Copy(fromColumns));
    // Case 14 (x -1, colour 0) against case 22 (x missing, colour 0): the
    // same when -1 means missing; else -1 fires every lessOrEqual rule.
    const auto firedOf = [&got](std::size_t i) {
      return std::vector<std::uint32_t>(got.fired.begin() + got.offsets[i],
                                        got.fired.begin() + got.offsets[i + 1]);
    };
    ASSERT_EQ(x[14], -1.0);
    ASSERT_EQ(x[22], NumericValue::GetSysmisValue());
    ASSERT_EQ(color[14], color[22]);
    EXPECT_EQ(firedOf(14) == firedOf(22), declaresMissing);
  }
}

// One batch scores a small model, then a larger one, then the small one
// again: its working space follows the engine it scores with, and each
// answers as a fresh batch does (a space left sized for the small model
// shows as a heap overflow in the asan stage).
TEST(BatchScoringTest, OneBatchScoresModelsOfDifferentSizes) {
  auto small = Translate(PmmlDocument(
      "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/>"
      "<DataField name=\"risk\" optype=\"categorical\" dataType=\"string\">"
      "<Value value=\"low\"/><Value value=\"high\"/></DataField>",
      "<RuleSetModel functionName=\"classification\"><MiningSchema>"
      "<MiningField name=\"x\"/><MiningField name=\"risk\" usageType=\"predicted\"/>"
      "</MiningSchema><RuleSet defaultScore=\"low\" defaultConfidence=\"0.1\">"
      "<RuleSelectionMethod criterion=\"weightedSum\"/>"
      "<SimpleRule id=\"a\" score=\"high\" weight=\"1\">"
      "<SimplePredicate field=\"x\" operator=\"greaterThan\" value=\"1\"/></SimpleRule>"
      "</RuleSet></RuleSetModel>"));
  auto large = Translate(ManyRules());
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  small->PrepareScoring();
  large->PrepareScoring();
  const std::vector<double> rows = Cases(500);
  std::vector<double> xs;
  for (std::size_t i = 0; i < rows.size(); i += 2) xs.push_back(rows[i] * 10);
  RuleSetBatch fresh;
  ASSERT_TRUE(ScoreRows(*small, xs.data(), 1, 1, 500, fresh));
  const Outputs smallExpected = Copy(fresh);
  RuleSetBatch freshLarge;
  ASSERT_TRUE(ScoreRows(*large, rows.data(), 2, 2, 500, freshLarge));
  const Outputs largeExpected = Copy(freshLarge);
  EXPECT_GT(largeExpected.fired.size(), smallExpected.fired.size());

  RuleSetBatch shared;
  ASSERT_TRUE(ScoreRows(*small, xs.data(), 1, 1, 500, shared));
  EXPECT_TRUE(Copy(shared) == smallExpected);
  ASSERT_TRUE(ScoreRows(*large, rows.data(), 2, 2, 500, shared));
  EXPECT_TRUE(Copy(shared) == largeExpected);
  ASSERT_TRUE(ScoreRows(*small, xs.data(), 1, 1, 500, shared));
  EXPECT_TRUE(Copy(shared) == smallExpected);
}

// The engine copies the selection settings when it is built; a setter
// called after scoring began still takes effect at the next case, as it
// did when scoring read the settings directly.
TEST(BatchScoringTest, SettersAfterScoringTakeEffect) {
  auto model = Translate(ManyRules());
  ASSERT_NE(model, nullptr);
  CaseScorer scorer(*model);
  // x missing: no rule fires, the default answers.
  EXPECT_EQ(scorer.Score({}).confidence, 0.1);
  model->SetDefaultConfidence(0.4, 0);
  EXPECT_EQ(scorer.Score({}).confidence, 0.4);
  model->SetDefaultScore("high", 0);
  EXPECT_EQ(scorer.Score({}).prediction, "high");
  model->SetRuleSelectionMethodToUse({RuleSetModel::firstHit});
  const Scored first = scorer.Score({{"x", "0.5"}});
  EXPECT_EQ(first.ruleIds.size(), 1u);

  // After a setter the batch entry refuses the model until it is prepared
  // again.
  const std::vector<double> rows = Cases(4);
  RuleSetBatch batch;
  EXPECT_TRUE(ScoreRows(*model, rows.data(), 2, 2, 4, batch));
  model->SetDefaultConfidence(0.5, 0);
  EXPECT_FALSE(ScoreRows(*model, rows.data(), 2, 2, 4, batch));
  model->PrepareScoring();
  EXPECT_TRUE(ScoreRows(*model, rows.data(), 2, 2, 4, batch));
}

}  // namespace
