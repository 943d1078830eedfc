// The coverage counter's counts against a plain count of the same cases,
// in both of its layouts, a chunk at a time and one case at a time; and the
// outcome index's reading of true-outcome texts.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/rule_set_model.h"
#include "report/coverage_counter.h"
#include "report/outcome_index.h"
#include "report/report_model.h"

namespace {

using KVZantor_931::RuleSetModel;
using ruleset_report::CaseChunk;
using ruleset_report::CoverageCounter;
using ruleset_report::CoverageCounts;
using ruleset_report::OutcomeIndex;
using ruleset_report::ReportModel;
using ruleset_report::ReportRule;
using ruleset_report::ReportRuleSet;

// One rule set of `method` over three categories; equal weights, so that
// the first of them must be taken, and a rule without a category.
ReportModel OneRuleSet(int method) {
  ReportModel model;
  model.categories = {"a", "b", "c"};
  // Rule 5 has no category but the greatest weight, 2.0: under weightedMax it decides each case it
  // fires in, while under weightedSum it can decide only a case whose position is -1 too. Rules 1
  // and 4 share category 1 and weight 1.0, which sets up a tie inside one category.
  const int categories[] = {0, 1, 0, 2, 1, -1, 0, 2};
  const double weights[] = {0.5, 1.0, 1.0, 0.25, 1.0, 2.0, 0.5, 1.0};
  for (int r = 0; r < 8; ++r) {
    ReportRule rule;
    rule.id = "r" + std::to_string(r);
    rule.category = categories[r];
    rule.weight = weights[r];
    rule.confidence = 0.1 * r;
    model.rules.push_back(rule);
  }
  ReportRuleSet set;
  set.method = method;
  set.ruleCount = 8;
  set.defaultPosition = 1;
  set.defaultConfidence = 0.3;
  set.hasRules = true;
  model.ruleSets.push_back(set);
  return model;
}

struct Cases {
  // Case i fired the rules from fired[offsets[i]] up to, but not including, fired[offsets[i + 1]].
  // The leading 0 makes this list one longer than the per-case lists, and two equal neighbours
  // mean that nothing fired.
  std::vector<std::uint32_t> offsets{0};
  std::vector<std::uint32_t> fired;
  std::vector<int> positions;
  std::vector<double> confidences;
  // -1 is an unknown outcome, 0 to 2 a category, and 3 a known value that is no category.
  std::vector<int> targets;
};

// Random cases; the fired rules in rule order, one at most under firstHit.
Cases MakeCases(const ReportModel& model, std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  const bool one = model.ruleSets[0].method == RuleSetModel::firstHit;
  // These reach the edges of the calibration bins: -1.0 and NaN must be left out, while 1.0 and
  // 1.4 belong in the last bin.
  const double confidences[] = {-1.0, 0.0, 0.15, 0.5, 0.95, 1.0, 1.4,
                                std::numeric_limits<double>::quiet_NaN()};
  Cases cases;
  for (std::size_t i = 0; i < count; ++i) {
    for (std::uint32_t r = 0; r < model.rules.size(); ++r) {
      // With a chance of one in three for each of the eight rules, about 4% of the cases fire
      // nothing, (2/3)^8 = 0.039, so the default gets cases to decide too.
      if (random() % 3 == 0) {
        cases.fired.push_back(r);
        if (one) break;
      }
    }
    cases.offsets.push_back(static_cast<std::uint32_t>(cases.fired.size()));
    // -1 and 3: no category; target 3: another value.
    cases.positions.push_back(static_cast<int>(random() % 5) - 1);
    cases.confidences.push_back(confidences[random() % 8]);
    cases.targets.push_back(static_cast<int>(random() % 5) - 1);
  }
  return cases;
}

// The deciding rule of one rule set without a cost matrix, as entityId
// defines it, or -1 for the default.
int DecidingRule(const ReportModel& model, const std::uint32_t* fired, std::size_t count,
                 int position) {
  const int method = model.ruleSets[0].method;
  int best = -1;
  for (std::size_t i = 0; i < count; ++i) {
    const ReportRule& rule = model.rules[fired[i]];
    if (method == RuleSetModel::weightedSum && rule.category != position) continue;
    // Strictly greater, so the first of equal weights stays: with rules 1 and 4 fired for position
    // 1, both at 1.0, rule 1 decides. Under firstHit the cases hold at most one fired rule, which
    // is taken whatever its weight.
    if (best < 0 || rule.weight > model.rules[static_cast<std::size_t>(best)].weight) {
      best = static_cast<int>(fired[i]);
    }
  }
  return best;
}

void ExpectSameCounts(const CoverageCounts& got, const CoverageCounts& want) {
  EXPECT_EQ(got.cases, want.cases);
  EXPECT_EQ(got.casesKnown, want.casesKnown);
  EXPECT_EQ(got.correct, want.correct);
  EXPECT_EQ(got.defaultDecided, want.defaultDecided);
  EXPECT_EQ(got.costDecided, want.costDecided);
  ASSERT_EQ(got.rules.size(), want.rules.size());
  for (std::size_t r = 0; r < got.rules.size(); ++r) {
    SCOPED_TRACE("rule " + std::to_string(r));
    EXPECT_EQ(got.rules[r].fired, want.rules[r].fired);
    EXPECT_EQ(got.rules[r].firedKnown, want.rules[r].firedKnown);
    EXPECT_EQ(got.rules[r].firedCorrect, want.rules[r].firedCorrect);
    EXPECT_EQ(got.rules[r].decided, want.rules[r].decided);
    EXPECT_EQ(got.rules[r].decidedKnown, want.rules[r].decidedKnown);
    EXPECT_EQ(got.rules[r].decidedCorrect, want.rules[r].decidedCorrect);
  }
  EXPECT_EQ(got.predicted, want.predicted);
  EXPECT_EQ(got.confusion, want.confusion);
  ASSERT_EQ(got.calibration.size(), want.calibration.size());
  for (std::size_t b = 0; b < got.calibration.size(); ++b) {
    EXPECT_EQ(got.calibration[b].cases, want.calibration[b].cases) << "bin " << b;
    EXPECT_EQ(got.calibration[b].correct, want.calibration[b].correct) << "bin " << b;
    // Sums of doubles can differ in their last bits when added in another grouping, hence a
    // tolerance that the whole-number counts do not need.
    EXPECT_DOUBLE_EQ(got.calibration[b].confidenceSum, want.calibration[b].confidenceSum);
  }
  EXPECT_EQ(got.setDecidedByRule, want.setDecidedByRule);
  EXPECT_EQ(got.setDecidedByDefault, want.setDecidedByDefault);
}

// The counts of `cases` worked out one by one from their definitions.
CoverageCounts PlainCount(const ReportModel& model, const Cases& cases) {
  CoverageCounts c(model);
  const std::size_t categories = model.categories.size();
  for (std::size_t i = 0; i < cases.positions.size(); ++i) {
    const std::uint32_t* fired = cases.fired.data() + cases.offsets[i];
    const std::size_t count = cases.offsets[i + 1] - cases.offsets[i];
    const int position = cases.positions[i];
    const int target = cases.targets[i];
    const bool predicted = position >= 0 && position < static_cast<int>(categories);
    // A target of 3 cannot be right, even against a position of 3, because such a position is no
    // prediction.
    const bool right = target >= 0 && predicted && position == target;
    ++c.cases;
    ++c.predicted[predicted ? static_cast<std::size_t>(position) : categories];
    for (std::size_t k = 0; k < count; ++k) {
      ++c.rules[fired[k]].fired;
      if (target >= 0) ++c.rules[fired[k]].firedKnown;
      // Without the check on target, an unknown outcome of -1 would match rule 5, whose category
      // is -1 as well.
      if (target >= 0 && model.rules[fired[k]].category == target) ++c.rules[fired[k]].firedCorrect;
    }
    const int rule = DecidingRule(model, fired, count, position);
    if (rule >= 0) {
      ++c.rules[static_cast<std::size_t>(rule)].decided;
      if (target >= 0) ++c.rules[static_cast<std::size_t>(rule)].decidedKnown;
      // Judged by the case's prediction and not by the rule's own category; the two can differ
      // under weightedMax and firstHit, as the positions are drawn at random.
      if (right) ++c.rules[static_cast<std::size_t>(rule)].decidedCorrect;
      ++c.setDecidedByRule[0];
    } else {
      ++c.defaultDecided;
      ++c.setDecidedByDefault[0];
    }
    // The skip comes this late because firing and deciding are counted for unknown outcomes too,
    // whereas the counts below need an outcome.
    if (target < 0) continue;
    ++c.casesKnown;
    if (right) ++c.correct;
    // Rows are outcomes and columns predictions, each with an extra place at the end: target 3
    // with position 1 goes to confusion[3][1].
    ++c.confusion[static_cast<std::size_t>(target)][predicted ? static_cast<std::size_t>(position)
                                                              : categories];
    const double confidence = cases.confidences[i];
    // Has to come before the conversion to an index, which is undefined for -1.0 and NaN. NaN
    // fails the first comparison.
    if (confidence >= 0.0 && std::isfinite(confidence)) {
      // Ten bins of width 0.1: 0.15 goes to bin 1 and 0.95 to bin 9. A confidence of 1.0 would
      // give 10 and is held at 9.
      const auto bin = std::min<std::size_t>(static_cast<std::size_t>(std::min(confidence, 1.0) * 10), 9);
      ++c.calibration[bin].cases;
      if (right) ++c.calibration[bin].correct;
      // The sum takes the confidence as given, so 1.4 adds 1.4 although it was capped to find the
      // bin.
      c.calibration[bin].confidenceSum += confidence;
    }
  }
  return c;
}

TEST(CoverageCounterTest, BothLayoutsChunkedOrOneByOneCountAsThePlainCount) {
  for (const int method :
       {RuleSetModel::weightedSum, RuleSetModel::weightedMax, RuleSetModel::firstHit}) {
    SCOPED_TRACE("method " + std::to_string(method));
    const ReportModel model = OneRuleSet(method);
    const Cases cases = MakeCases(model, 3000, 7u + static_cast<unsigned>(method));
    const CoverageCounts want = PlainCount(model, cases);

    // By target index, two chunks, and merged into a third counter.
    CoverageCounter byTarget(model);
    CaseChunk chunk;
    chunk.offsets = cases.offsets.data();
    chunk.fired = cases.fired.data();
    chunk.positions = cases.positions.data();
    chunk.confidences = cases.confidences.data();
    chunk.targets = cases.targets.data();
    chunk.count = 1000;
    byTarget.Add(chunk);
    // A copy, so that the second Add cannot change it before the comparison further down.
    const CoverageCounts first = byTarget.GetCounts();
    // The per-case pointers move on by 1000, but chunk.fired stays: offsets count from the start
    // of the whole fired list, so a later chunk's first offset need not be 0.
    chunk.offsets += 1000;
    chunk.positions += 1000;
    chunk.confidences += 1000;
    chunk.targets += 1000;
    chunk.count = 2000;
    byTarget.Add(chunk);
    {
      SCOPED_TRACE("by target index");
      ExpectSameCounts(byTarget.GetCounts(), want);
    }
    CoverageCounter merged(model);
    merged.Merge(byTarget.GetCounts());
    {
      SCOPED_TRACE("merged");
      ExpectSameCounts(merged.GetCounts(), want);
    }
    EXPECT_LT(first.cases, want.cases);

    // By whether the outcome is the rule's category, one case at a time.
    CoverageCounter byMatch(model, 0);
    for (std::size_t i = 0; i < cases.positions.size(); ++i) {
      byMatch.Add(cases.fired.data() + cases.offsets[i], cases.offsets[i + 1] - cases.offsets[i],
                  cases.positions[i], cases.confidences[i], cases.targets[i]);
    }
    SCOPED_TRACE("by match");
    ExpectSameCounts(byMatch.GetCounts(), want);
  }
}

TEST(CoverageCounterTest, InvalidCasesAndCasesWithoutOutcomesInAChunk) {
  const ReportModel model = OneRuleSet(RuleSetModel::weightedSum);
  // Case 0 fires rules 1 and 4, case 1 rule 0, and case 2 nothing. No targets are set on the
  // chunk, so its outcomes must count as unknown.
  const std::uint32_t offsets[] = {0, 2, 3, 3};
  const std::uint32_t fired[] = {1, 4, 0};
  const int positions[] = {1, 0, 1};
  const double confidences[] = {0.5, 0.2, 0.3};
  // -1 marks a valid case. The 4 takes case 1 out of the case and rule counts, so that it shows up
  // under invalid alone.
  const int invalid[] = {-1, 4, -1};
  CoverageCounter counter(model);
  CaseChunk chunk;
  chunk.offsets = offsets;
  chunk.fired = fired;
  chunk.positions = positions;
  chunk.confidences = confidences;
  chunk.invalid = invalid;
  chunk.count = 3;
  counter.Add(chunk);
  const CoverageCounts& counts = counter.GetCounts();
  EXPECT_EQ(counts.invalid, 1u);
  EXPECT_EQ(counts.cases, 2u);
  EXPECT_EQ(counts.casesKnown, 0u);
  EXPECT_EQ(counts.rules[1].fired, 1u);
  EXPECT_EQ(counts.rules[1].decided, 1u);  // the first of the equal weights
  EXPECT_EQ(counts.rules[4].decided, 0u);
  EXPECT_EQ(counts.rules[0].fired, 0u);  // the invalid case's
  EXPECT_EQ(counts.defaultDecided, 1u);
}

TEST(OutcomeIndexTest, TextsNameCategoriesByTextOrNumber) {
  struct Case {
    const char* text;
    // -1 means no outcome, and the number of categories, 4 here and 12 below, a value that is none
    // of them.
    int few;   // of {"c1", "c10", "2", "b"}
    int many;  // of twelve, the same four first
  };
  // A text matches by its exact characters or by its number: 2.0, +2 and 2e0 all meet the category
  // 2. Letter case and trailing spaces count, so B matches nothing, nor does c1 followed by a
  // space.
  const Case cases[] = {
      {"", -1, -1},     {"c1", 0, 0},     {"c10", 1, 1},    {"c", 4, 12},
      {"c100", 4, 12},  {"d1", 4, 12},    {"2", 2, 2},      {"2.0", 2, 2},
      {"+2", 2, 2},     {"2e0", 2, 2},    {"3", 4, 12},     {"b", 3, 3},
      {"B", 4, 12},     {"x7", 4, 5},     {"c1 ", 4, 12},   {"a long text of many bytes", 4, 11},
  };
  ReportModel few;
  few.categories = {"c1", "c10", "2", "b"};
  ReportModel many = few;
  // b now stands at 3 and 8 and y at 9 and 10; the lower index is expected for both.
  for (const char* more : {"x1", "x7", "x2", "x3", "b", "y", "y", "a long text of many bytes"}) {
    many.categories.push_back(more);
  }
  const OutcomeIndex fewIndex(few);
  const OutcomeIndex manyIndex(many);
  for (const Case& c : cases) {
    EXPECT_EQ(fewIndex.Of(c.text), c.few) << '"' << c.text << '"';
    EXPECT_EQ(manyIndex.Of(c.text), c.many) << '"' << c.text << '"';
  }
  // The first of two categories written the same.
  EXPECT_EQ(manyIndex.Of("y"), 9);
}

}  // namespace
