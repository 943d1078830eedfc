// Case records: layout, values by position, refilling and bad positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/case_record.h"

using namespace KVZantor_931;

namespace {

// Exercises a record that maps field names to positions and keeps one slot per position. A layout
// must be set, in the constructor or later, before names resolve; setters then fill slots by
// position, and values are read back either as objects or directly through the slot accessors.
// Clearing empties the slots between cases but keeps their objects for the next fill, whereas a
// new layout starts over.
TEST(HostCaseRecord, LayoutGivesPositionsAndEmptySlots) {
  ScoreCaseRecord unset;
  EXPECT_FALSE(unset.IsReady());
  EXPECT_EQ(unset.GetFieldCount(), 0);
  EXPECT_EQ(unset.GetValue(0), nullptr);

  ScoreCaseRecord record({"age", "colour", "when"});
  EXPECT_TRUE(record.IsReady());
  EXPECT_EQ(record.GetFieldCount(), 3);
  EXPECT_EQ(record.GetFieldIndex("age"), 0);
  EXPECT_EQ(record.GetFieldIndex("colour"), 1);
  EXPECT_EQ(record.GetFieldIndex("when"), 2);
  // Names match by exact case, and an unknown or empty name gives -1.
  EXPECT_EQ(record.GetFieldIndex("Age"), -1);
  EXPECT_EQ(record.GetFieldIndex(""), -1);
  // Covers the three empty slots and the positions just outside them, -1 and 3; all read as null.
  for (int i = -1; i <= 3; ++i) EXPECT_EQ(record.GetValue(i), nullptr) << i;

  record.SetReady(false);
  EXPECT_FALSE(record.IsReady());
  unset.SetLayout({"a"});
  EXPECT_TRUE(unset.IsReady());
  EXPECT_EQ(unset.GetFieldIndex("a"), 0);
}

TEST(HostCaseRecord, SettersFillSlotsOfTheRightKind) {
  ScoreCaseRecord record({"n", "s", "d"});
  record.SetNumber(0, 2.5);
  record.SetText(1, "red");
  record.SetDateTime(2, 86400.0);

  const ScoreValue* n = record.GetValue(0);
  const ScoreValue* s = record.GetValue(1);
  const ScoreValue* d = record.GetValue(2);
  ASSERT_TRUE(n && s && d);
  EXPECT_TRUE(*n == NumericValue(2.5));
  EXPECT_TRUE(*s == StringValue("red"));
  EXPECT_TRUE(*d == DateTimeValue(86400.0));
  // The inline slot reads agree with the value objects.
  EXPECT_EQ(record.GetSlotKind(0), ScoreCaseRecord::kNumberSlot);
  EXPECT_EQ(record.GetSlotNumber(0), 2.5);
  EXPECT_EQ(record.GetSlotKind(1), ScoreCaseRecord::kTextSlot);
  EXPECT_EQ(record.GetSlotText(1), "red");
  EXPECT_EQ(record.GetSlotKind(2), ScoreCaseRecord::kDateTimeSlot);
  // Date-times are read through the same numeric accessor as plain numbers, so only the slot kind
  // tells the two apart.
  EXPECT_EQ(record.GetSlotNumber(2), 86400.0);

  // A slot may change kind from case to case.
  record.SetText(0, "7");
  ASSERT_NE(record.GetValue(0), nullptr);
  // The text "7" stays a string although the slot held a number before; the last setter decides
  // the kind.
  EXPECT_EQ(record.GetValue(0)->GetKind(), ScoreValue::kStringValue);
  record.SetNumber(1, 3.0);
  EXPECT_TRUE(*record.GetValue(1) == NumericValue(3.0));

  record.SetNoValue(2);
  EXPECT_EQ(record.GetValue(2), nullptr);
  EXPECT_EQ(record.GetSlotKind(2), ScoreCaseRecord::kEmptySlot);
  record.Clear();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(record.GetValue(i), nullptr) << i;
}

TEST(HostCaseRecord, BadPositionsChangeNothing) {
  ScoreCaseRecord record({"a", "b"});
  record.SetNumber(0, 1.0);
  record.SetText(1, "x");
  // With two fields the valid positions are 0 and 1, so 2 is the first one past the end.
  for (int bad : {-1, 2, 100, -50}) {
    record.SetNumber(bad, 9.0);
    record.SetText(bad, "y");
    record.SetDateTime(bad, 9.0);
    record.SetNoValue(bad);
    EXPECT_EQ(record.GetValue(bad), nullptr) << bad;
    EXPECT_EQ(record.GetSlotKind(bad), ScoreCaseRecord::kEmptySlot) << bad;
  }
  ASSERT_NE(record.GetValue(0), nullptr);
  ASSERT_NE(record.GetValue(1), nullptr);
  EXPECT_TRUE(*record.GetValue(0) == NumericValue(1.0));
  EXPECT_TRUE(*record.GetValue(1) == StringValue("x"));
}

TEST(HostCaseRecord, RefillingReusesSlotObjectsAndTextStorage) {
  ScoreCaseRecord record({"s", "n"});
  record.SetText(0, "a fairly long text for the first case");
  record.SetNumber(1, 1.0);
  // These pointers are kept to compare identity after each refill, not just equal contents.
  const ScoreValue* text = record.GetValue(0);
  const ScoreValue* number = record.GetValue(1);
  // The cast relies on slot 0 having just been filled with text.
  const char* storage = static_cast<const StringValue*>(text)->GetText().data();

  // The first text has 37 characters and the longest here has 24, so each refill fits in the
  // storage already allocated; a longer one could force a reallocation and move the data.
  const std::vector<std::string> cases = {"short", "", "another text, not longer"};
  double x = 2.0;
  for (const std::string& value : cases) {
    record.Clear();
    record.SetText(0, value);
    record.SetNumber(1, x);
    // Clearing made the slot read as null, yet setting it again must bring back the same object,
    // so a refill creates no new value.
    ASSERT_EQ(record.GetValue(0), text);
    ASSERT_EQ(record.GetValue(1), number);
    const auto* current = static_cast<const StringValue*>(record.GetValue(0));
    EXPECT_EQ(current->GetText(), value);
    EXPECT_EQ(current->GetText().data(), storage) << "text storage reallocated";
    EXPECT_EQ(record.GetValue(1)->GetDouble(), x);
    x += 1.0;
  }

  // A new layout starts again with empty slots.
  record.SetLayout({"only"});
  EXPECT_EQ(record.GetFieldCount(), 1);
  EXPECT_EQ(record.GetFieldIndex("s"), -1);
  EXPECT_EQ(record.GetValue(0), nullptr);
}

}  // namespace
