// Split variables: copies are deep and of the same class; each writes one
// line.
#include <sstream>

#include <gtest/gtest.h>

#include "host/translation_framework.h"

namespace {

using namespace KVZantor_931;

// Checks what a split variable writes about itself and what its copy keeps. Shown takes the split
// by base reference and returns whatever Display streams, so one helper serves the base class and
// both derived ones. The first test sets splits up in different states and compares whole lines,
// including the newline. The second copies through Copy and compares class, contents and shown
// text. The splits are given the addresses of local dictionary variables, which are therefore
// declared first and destroyed last.
std::string Shown(const ScoreSplitVar& split) {
  std::ostringstream out;
  split.Display(out);
  return out.str();
}

TEST(SplitVarsTest, DisplayLines) {
  ScoreDictVar age("age", ScoreDictVar::kNumericStorage, ScoreDictVar::kContinuous);
  ScoreDictVar colour("colour", ScoreDictVar::kStringStorage, ScoreDictVar::kNominal);
  const double inf = NumericValue::GetInfinity();

  ScaleSplit range(&age);
  // The two flags say whether the lower and the upper end belong to the range: false and true with
  // 5 and 10 show as "(5, 10]". The last argument follows the "@", here 0.
  range.PutSplit(Range(NumericValue(5.0), NumericValue(10.0), false, true), 0);
  ScaleSplit open(&age);
  open.PutSplit(Range(NumericValue(-inf), NumericValue(2.5), false, false), 3);
  open.SetMissvalMap(-2);
  ScaleSplit empty(&age);
  DiscreteSplit values(&colour);
  // The test keeps no pointer to these values and never deletes them, so freeing them is left to
  // the split.
  values.PutSplit(new StringValue("red"), 1);
  values.PutSplit(new StringValue("blue"), 1);
  // Only a split given an index range writes an "index" part: this one shows "index 0..2", while
  // the one named missing shows none.
  values.SetStartAndEndIndex(0, 2);
  DiscreteSplit missing(&colour);
  missing.SetMissvalMap(4);
  ScoreSplitVar plain(&colour);
  ScoreSplitVar none;

  struct Row {
    const ScoreSplitVar* split;
    const char* line;
  };
  const Row rows[] = {
      {&range, "ScaleSplit age: (5, 10]@0; missing-map -1\n"},
      {&open, "ScaleSplit age: (-inf, 2.5)@3; missing-map -2\n"},
      {&empty, "ScaleSplit age: (no range); missing-map -1\n"},
      {&values, "DiscreteSplit colour: {red@1, blue@1}; index 0..2; missing-map -1\n"},
      {&missing, "DiscreteSplit colour: {}; missing-map 4\n"},
      {&plain, "ScoreSplitVar colour: missing-map -1\n"},
      {&none, "ScoreSplitVar (no field): missing-map -1\n"},
  };
  for (const Row& row : rows) EXPECT_EQ(Shown(*row.split), row.line);
}

TEST(SplitVarsTest, CopiesAreDeepAndOfTheSameClass) {
  ScoreDictVar colour("colour", ScoreDictVar::kStringStorage, ScoreDictVar::kOrdinal);
  ScoreDictVar age("age", ScoreDictVar::kNumericStorage, ScoreDictVar::kContinuous);

  auto discrete = std::make_unique<DiscreteSplit>(&colour);
  discrete->PutSplit(new StringValue("mid"), 2);
  discrete->PutSplit(new NumericValue(7.0), 2);
  discrete->SetStartAndEndIndex(1, 1);
  discrete->SetMissvalMap(-2);
  const std::string shown = Shown(*discrete);
  std::unique_ptr<ScoreSplitVar> copy(discrete->Copy());
  // Read while the original is alive and afterwards only compared as an address, never followed.
  // The copy already exists at this point, so its values cannot have reused freed storage.
  const ScoreValue* original = discrete->GetValues()[0].first;
  discrete.reset();  // the copy must not share the values

  auto* copied = dynamic_cast<DiscreteSplit*>(copy.get());
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->GetValues().size(), 2u);
  EXPECT_NE(copied->GetValues()[0].first, original);
  EXPECT_EQ(copied->GetValues()[0].first->GetString(), "mid");
  EXPECT_EQ(copied->GetValues()[1].second, 2);
  EXPECT_TRUE(copied->HasIndexRange());
  EXPECT_EQ(copied->GetStartIndex(), 1);
  EXPECT_EQ(copied->GetSplitVar(), &colour);
  EXPECT_EQ(copied->GetMissvalMap(), -2);
  EXPECT_EQ(Shown(*copied), shown);

  ScaleSplit scale(&age);
  scale.PutSplit(Range(NumericValue(1.0), NumericValue(2.0), true, false), 0);
  std::unique_ptr<ScoreSplitVar> scaleCopy(scale.Copy());
  ASSERT_NE(dynamic_cast<ScaleSplit*>(scaleCopy.get()), nullptr);
  EXPECT_EQ(Shown(*scaleCopy), Shown(scale));

  ScoreSplitVar base(&age);
  // Zero differs from the -1 shown when nothing is set, so a copy that dropped the setting would
  // be noticed.
  base.SetMissvalMap(0);
  std::unique_ptr<ScoreSplitVar> baseCopy(base.Copy());
  EXPECT_EQ(baseCopy->GetMissvalMap(), 0);
  EXPECT_EQ(baseCopy->GetSplitVar(), &age);
}

}  // namespace
