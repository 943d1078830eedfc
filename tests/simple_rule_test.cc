// SimpleRule: defaults, statistics, score distribution and ownership of the
// split variables and values through copy, assignment and SetSplitVar.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

#include "model/simple_rule.h"

namespace {

using namespace KVZantor_931;

// Identifiers of the tracked objects destroyed so far, in order.
std::vector<int> g_deleted;

// A number that records its identifier when destroyed; a clone gets the
// identifier + 100.
class TrackedValue : public NumericValue {
 public:
  TrackedValue(double value, int id) : NumericValue(value), m_id(id) {}
  ~TrackedValue() override { g_deleted.push_back(m_id); }
  // The clone takes its number from GetDouble and its identifier from this object: value 1 with
  // identifier 1 clones to value 1 with 101, and a clone of that clone would be 201, so an
  // identifier tells how often an object was duplicated.
  ScoreValue* Clone() const override { return new TrackedValue(GetDouble(), m_id + 100); }
  int GetId() const { return m_id; }

 private:
  int m_id;
};

// A split variable that records its identifier when destroyed; a copy gets
// the identifier + 100.
class TrackedSplit : public ScoreSplitVar {
 public:
  explicit TrackedSplit(int id) : m_id(id) {}
  // The base part is copied from `other` too; without ScoreSplitVar(other) in the list, the base
  // would be default-constructed instead. Copy() relies on this constructor for the + 100.
  TrackedSplit(const TrackedSplit& other) : ScoreSplitVar(other), m_id(other.m_id + 100) {}
  ~TrackedSplit() override { g_deleted.push_back(m_id); }
  ScoreSplitVar* Copy() const override { return new TrackedSplit(*this); }
  void Display(std::ostream& out) const override { out << "split " << m_id << "\n"; }
  int GetId() const { return m_id; }

 private:
  int m_id;
};

// The cast is unchecked, so the entry must hold a TrackedValue, as the entries made by Fill do;
// with a plain NumericValue or StringValue the behaviour is undefined.
int ValueId(const std::pair<ScoreValue*, double>& entry) {
  return static_cast<const TrackedValue*>(entry.first)->GetId();
}

// Same precondition as ValueId, and the pointer must not be null: a null entry made by Fill is
// compared with nullptr directly.
int SplitId(const ScoreSplitVar* split) { return static_cast<const TrackedSplit*>(split)->GetId(); }

// Works on a copy, so g_deleted keeps its order. Sorting frees the ownership tests from the order
// in which a rule deletes its objects, while an identifier recorded twice stays twice and fails
// the comparison.
std::vector<int> SortedDeleted() {
  std::vector<int> ids = g_deleted;
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Fills `rule` with values `valueIds` (value = id, percent = id / 10) and
// splits `splitIds` (0 gives a null entry).
void Fill(SimpleRule& rule, const std::vector<int>& valueIds, const std::vector<int>& splitIds) {
  // The rule takes ownership of each new value. Dividing by 10.0 keeps the fraction: identifier 2
  // gives 0.2, where an integer division would give 0.
  for (int id : valueIds) rule.AddValuePercent(new TrackedValue(id, id), id / 10.0);
  std::vector<ScoreSplitVar*> splits;
  for (int id : splitIds) splits.push_back(id == 0 ? nullptr : new TrackedSplit(id));
  rule.SetSplitVar(splits);
}

class SimpleRuleTest : public ::testing::Test {
 protected:
  // g_deleted is shared by the whole file, and rules that die at the end of a test still add to
  // it, so each test has to start from an empty list.
  void SetUp() override { g_deleted.clear(); }
};

TEST_F(SimpleRuleTest, NewRecordDefaults) {
  for (const std::string id : {"R1", ""}) {
    SCOPED_TRACE(id);
    SimpleRule rule(id);
    EXPECT_EQ(rule.GetRuleID(), id);
    EXPECT_EQ(rule.GetRuleLabel(), id);
    EXPECT_EQ(rule.GetScoreValue(), "");
    // -1 stands for a value not set yet, seen alike through the int and the double getters.
    EXPECT_EQ(rule.GetRecordCount(), -1);
    EXPECT_EQ(rule.GetnbCorrect(), -1);
    EXPECT_EQ(rule.GetRecordCountValue(), -1.0);
    EXPECT_EQ(rule.GetnbCorrectValue(), -1.0);
    EXPECT_EQ(rule.GetRuleConfidence(), -1.0);
    EXPECT_EQ(rule.GetRuleWeight(), -1.0);
    EXPECT_FALSE(rule.IsDisabled());
    EXPECT_EQ(rule.GetSearchDirection(), SimpleRule::kUp);
    EXPECT_EQ(rule.GetTargetVariableName(), "");
    EXPECT_TRUE(rule.GetSplitVar().empty());
    EXPECT_TRUE(rule.GetAllValuePercent().empty());
  }
  SimpleRule rule("R1");
  rule.SetRuleLabel("label");
  EXPECT_EQ(rule.GetRuleLable(), "label");
  EXPECT_EQ(rule.GetRuleLabel(), "label");
}

TEST_F(SimpleRuleTest, CountsTruncateTowardZero) {
  // -0.5 separates truncation from flooring: it has to read as 0, where a floor would give -1.
  const struct {
    double stored;
    int read;
  } cases[] = {{12.9, 12}, {-0.5, 0}, {-2.7, -2}, {3.0, 3}, {-1.0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    SimpleRule rule("r");
    rule.SetRecordCount(c.stored);
    rule.SetnbCorrect(c.stored);
    EXPECT_EQ(rule.GetRecordCount(), c.read);
    EXPECT_EQ(rule.GetnbCorrect(), c.read);
    EXPECT_EQ(rule.GetRecordCountValue(), c.stored);
  }
}

TEST_F(SimpleRuleTest, DistributionByValue) {
  SimpleRule rule("r");
  EXPECT_EQ(rule.GetPercent(nullptr), -1.0);
  const NumericValue one(1.0);
  EXPECT_EQ(rule.GetPercent(&one), -1.0);  // empty distribution

  EXPECT_FALSE(rule.AddValuePercent(nullptr, 0.5));
  EXPECT_TRUE(rule.GetAllValuePercent().empty());

  EXPECT_TRUE(rule.AddValuePercent(new StringValue("yes"), 0.75));
  // Added before the equal entry with 0.5, so the lookup below has to return 0.25; swapping the
  // two lines would change that result.
  EXPECT_TRUE(rule.AddValuePercent(new NumericValue(1.0), 0.25));
  EXPECT_TRUE(rule.AddValuePercent(new NumericValue(1.0), 0.5));  // duplicate kept
  EXPECT_EQ(rule.GetAllValuePercent().size(), 3u);

  const StringValue yes("yes");
  const StringValue no("no");
  const StringValue oneText("1");
  EXPECT_EQ(rule.GetPercent(&yes), 0.75);  // another object, equal value
  EXPECT_EQ(rule.GetPercent(&one), 0.25);  // first of two equal entries
  EXPECT_EQ(rule.GetPercent(&no), -1.0);
  EXPECT_EQ(rule.GetPercent(&oneText), -1.0);  // a text never equals a number
  EXPECT_EQ(rule.GetPercent(nullptr), -1.0);
}

TEST_F(SimpleRuleTest, CopyOwnsItsOwnObjects) {
  auto source = std::make_unique<SimpleRule>("R1");
  source->SetScoreValue("yes");
  source->SetRecordCount(40.0);
  source->SetnbCorrect(30.0);
  source->SetRuleConfidence(0.75);
  source->SetRuleWeight(2.0);
  source->SetTargetVariableName("class");
  source->SetRuleLabel("label");
  source->SetDisabled(true);
  source->SetSearchDirection(SimpleRule::kDown);
  Fill(*source, {1, 2}, {5, 0});

  auto owned = std::make_unique<SimpleRule>(*source);
  const SimpleRule& copy = *owned;
  source.reset();
  // Exactly the originals are gone. A copy sharing pointers would leave the reads below on deleted
  // objects, and a temporary clone made and dropped on the way would show up as an extra
  // identifier.
  EXPECT_EQ(SortedDeleted(), (std::vector<int>{1, 2, 5}));

  EXPECT_EQ(copy.GetRuleID(), "R1");
  EXPECT_EQ(copy.GetRuleLabel(), "label");
  EXPECT_EQ(copy.GetScoreValue(), "yes");
  EXPECT_EQ(copy.GetRecordCountValue(), 40.0);
  EXPECT_EQ(copy.GetnbCorrectValue(), 30.0);
  EXPECT_EQ(copy.GetRuleConfidence(), 0.75);
  EXPECT_EQ(copy.GetRuleWeight(), 2.0);
  EXPECT_EQ(copy.GetTargetVariableName(), "class");
  EXPECT_TRUE(copy.IsDisabled());
  EXPECT_EQ(copy.GetSearchDirection(), SimpleRule::kDown);
  ASSERT_EQ(copy.GetAllValuePercent().size(), 2u);
  EXPECT_EQ(ValueId(copy.GetAllValuePercent()[0]), 101);
  EXPECT_EQ(ValueId(copy.GetAllValuePercent()[1]), 102);
  EXPECT_EQ(copy.GetAllValuePercent()[1].second, 0.2);
  const NumericValue two(2.0);
  EXPECT_EQ(copy.GetPercent(&two), 0.2);
  ASSERT_EQ(copy.GetSplitVar().size(), 2u);
  EXPECT_EQ(SplitId(copy.GetSplitVar()[0]), 105);
  EXPECT_EQ(copy.GetSplitVar()[1], nullptr);

  // Forgets the originals, so the next comparison sees just what the copy deletes.
  g_deleted.clear();
  owned.reset();
  EXPECT_EQ(SortedDeleted(), (std::vector<int>{101, 102, 105}));
}

TEST_F(SimpleRuleTest, AssignmentReplacesAndDeletesHeldObjects) {
  SimpleRule source("src");
  source.SetScoreValue("b");
  source.SetRuleWeight(0.5);
  Fill(source, {1, 2}, {5});
  SimpleRule target("dst");
  target.SetScoreValue("a");
  // Both lists are longer than the source's, so an assignment that merely overwrote entries
  // position by position would leave 13 and 22 undeleted.
  Fill(target, {11, 12, 13}, {21, 22});

  target = source;
  EXPECT_EQ(SortedDeleted(), (std::vector<int>{11, 12, 13, 21, 22}));
  EXPECT_EQ(target.GetRuleID(), "src");
  EXPECT_EQ(target.GetRuleLabel(), "src");
  EXPECT_EQ(target.GetScoreValue(), "b");
  EXPECT_EQ(target.GetRuleWeight(), 0.5);
  ASSERT_EQ(target.GetAllValuePercent().size(), 2u);
  EXPECT_EQ(ValueId(target.GetAllValuePercent()[0]), 101);
  EXPECT_EQ(ValueId(target.GetAllValuePercent()[1]), 102);
  ASSERT_EQ(target.GetSplitVar().size(), 1u);
  EXPECT_EQ(SplitId(target.GetSplitVar()[0]), 105);
  EXPECT_NE(target.GetSplitVar()[0], source.GetSplitVar()[0]);

  g_deleted.clear();
  // Deleting the held objects before cloning would read freed memory here. Identifier 101 must
  // stay 101; a fresh round of clones would show 201.
  target = target;  // self-assignment
  EXPECT_TRUE(g_deleted.empty());
  EXPECT_EQ(ValueId(target.GetAllValuePercent()[0]), 101);
  EXPECT_EQ(SplitId(target.GetSplitVar()[0]), 105);
}

TEST_F(SimpleRuleTest, SetSplitVarDeletesOnlyDroppedObjects) {
  {
    // The inner block ends the rule's life before the last check, which includes what its
    // destructor deletes.
    SimpleRule rule("r");
    auto* a = new TrackedSplit(1);
    auto* b = new TrackedSplit(2);
    auto* c = new TrackedSplit(3);
    std::vector<ScoreSplitVar*> first{a, b};
    rule.SetSplitVar(first);
    std::vector<ScoreSplitVar*> second{b, nullptr, c};
    rule.SetSplitVar(second);
    // Object 2 is in both lists and survives, 1 is dropped and deleted at once, 3 is new.
    EXPECT_EQ(g_deleted, (std::vector<int>{1}));
    EXPECT_EQ(rule.GetSplitVar(), second);

    // The record's own list changes nothing.
    rule.SetSplitVar(const_cast<std::vector<ScoreSplitVar*>&>(rule.GetSplitVar()));
    EXPECT_EQ(g_deleted, (std::vector<int>{1}));
    EXPECT_EQ(rule.GetSplitVar(), second);
  }
  // 2 was handed over several times yet is deleted once.
  EXPECT_EQ(SortedDeleted(), (std::vector<int>{1, 2, 3}));
}

}  // namespace
