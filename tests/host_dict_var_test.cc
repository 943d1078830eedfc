// Dictionary variables (declared values, encoders, value and missing tests,
// copies) and dictionaries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/dictionary.h"

using namespace KVZantor_931;

namespace {

// A string field with valid "a", "b", "c", missing "?" and invalid "bad".
std::unique_ptr<ScoreDictVar> MakeStringVar() {
  auto var = std::make_unique<ScoreDictVar>("colour", ScoreDictVar::kStringStorage,
                                            ScoreDictVar::kNominal);
  // Declaration order fixes the codes: only valid values get one, so "a", "b" and "c" become 0, 1
  // and 2. The missing and the invalid value stand between them on purpose, to show that neither
  // takes a code nor shifts the codes after it.
  var->AddValue(new StringValue("a"), ScoreDictVar::kValid, "Alpha");
  var->AddValue(new StringValue("?"), ScoreDictVar::kMissing);
  var->AddValue(new StringValue("b"), ScoreDictVar::kValid);
  var->AddValue(new StringValue("bad"), ScoreDictVar::kInvalid);
  var->AddValue(new StringValue("c"), ScoreDictVar::kValid);
  return var;
}

// A numeric field with valid 1, 2.5, missing -99 and invalid 7.
std::unique_ptr<ScoreDictVar> MakeNumericVar() {
  auto var = std::make_unique<ScoreDictVar>("size", ScoreDictVar::kNumericStorage,
                                            ScoreDictVar::kOrdinal);
  // Each value states its status, as an undeclared number is not valid once valid ones are listed.
  // The missing and the invalid value are kept apart because the tests expect different answers
  // for -99 and 7.
  var->AddValue(new NumericValue(1.0), ScoreDictVar::kValid);
  var->AddValue(new NumericValue(2.5), ScoreDictVar::kValid);
  var->AddValue(new NumericValue(-99.0), ScoreDictVar::kMissing);
  var->AddValue(new NumericValue(7.0), ScoreDictVar::kInvalid);
  return var;
}

TEST(HostValueEncoder, DeclaredCodesAddedCodesMissingAndUnknown) {
  auto var = MakeStringVar();
  ValueEncoder* encoder = var->GetValueEncoder();
  ASSERT_NE(encoder, nullptr);
  ASSERT_EQ(var->GetCategoryCount(), 3);
  // The code of a category is its index in GetValueLabels(). For "c" that is 2, although it was
  // the fifth value declared.
  for (int i = 0; i < var->GetCategoryCount(); ++i) {
    EXPECT_EQ(encoder->Encode(*var->GetValueLabels()[i].GetValue()), i);
  }
  EXPECT_EQ(var->GetValueLabels()[0].GetDisplayValue(), "Alpha");
  EXPECT_EQ(encoder->GetCodeCount(), 3);

  // Two results that are not codes: a declared missing text gives kMissingCode, while an
  // undeclared or a declared invalid text gives kUnknownCode. An invalid value is therefore not
  // treated as missing.
  EXPECT_EQ(encoder->Encode(std::string("?")), ValueEncoder::kMissingCode);
  EXPECT_EQ(encoder->Encode(std::string("zzz")), ValueEncoder::kUnknownCode);
  EXPECT_EQ(encoder->Encode(std::string("bad")), ValueEncoder::kUnknownCode);
  EXPECT_EQ(encoder->GetCodeCount(), 3) << "Encode must not grow the encoder";

  // New texts continue after the declared codes: "d" takes 3 and "e" takes 4. Asking again for
  // "d", or for the declared "b", returns the code already given, and "?" stays missing without
  // using a number, so the count ends at 5.
  EXPECT_EQ(encoder->EncodeOrAdd("d"), 3);
  EXPECT_EQ(encoder->EncodeOrAdd("e"), 4);
  EXPECT_EQ(encoder->EncodeOrAdd("d"), 3);
  EXPECT_EQ(encoder->EncodeOrAdd("b"), 1);
  EXPECT_EQ(encoder->EncodeOrAdd("?"), ValueEncoder::kMissingCode);
  EXPECT_EQ(encoder->GetCodeCount(), 5);
  EXPECT_EQ(encoder->Encode(StringValue("e")), 4);
  // A number is encoded by its text.
  EXPECT_EQ(encoder->EncodeOrAdd("2"), 5);
  // The text made from 2.0 has to be "2", not "2.0", or the look-up would miss the code added just
  // before.
  EXPECT_EQ(encoder->Encode(NumericValue(2.0)), 5);

  // A numeric variable has no encoder, so code that handles both storage kinds must test the
  // pointer before using it.
  EXPECT_EQ(MakeNumericVar()->GetValueEncoder(), nullptr);
}

// Many texts, so that look-ups go through the hashed table and across its
// regrowths: texts that share prefixes, differ only past the eighth byte or
// in a zero byte, the empty text, and a missing text added in between.
TEST(HostValueEncoder, ManyTextsKeepTheirCodes) {
  // This encoder has no declared values and starts empty, so each text's code must equal its index
  // in the list.
  ValueEncoder encoder;
  // The explicit length 3 keeps the zero byte. Built from the plain literal, both strings would
  // end after "a" and be equal, and the second would get the first one's code.
  std::vector<std::string> texts = {"", std::string("a\0b", 3), std::string("a\0c", 3),
                                    "abcdefgh", "abcdefghi", "abcdefgj"};
  // Six texts come first, so "value-0" has code 6 and "value-2999" has code 3005.
  for (int i = 0; i < 3000; ++i) texts.push_back("value-" + std::to_string(i));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(encoder.EncodeOrAdd(texts[i]), static_cast<int>(i)) << i;
    // A missing text must not use up a code: the text at index 101, the first added after "NA",
    // still has to get 101.
    if (i == 100) encoder.AddMissing("NA");
  }
  // "value-7" already has code 13 (6 + 7). Declaring it missing afterwards must not turn it into a
  // missing text, which the loop below checks at index 13.
  encoder.AddMissing("value-7");  // keeps its code
  // Copied only after all additions, so the copy has to answer the same look-ups as the grown
  // original.
  const ValueEncoder copy = encoder;
  for (const ValueEncoder* e : std::vector<const ValueEncoder*>{&encoder, &copy}) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(e->Encode(texts[i]), static_cast<int>(i)) << i;
    }
    EXPECT_EQ(e->Encode(std::string("NA")), ValueEncoder::kMissingCode);
    // Three near misses that were never added: the next number in the series, the part of "a\0b"
    // before its zero byte, and "abcdefghi" with one more letter. A comparison that stopped early
    // would find a code for them.
    EXPECT_EQ(e->Encode(std::string("value-3000")), ValueEncoder::kUnknownCode);
    EXPECT_EQ(e->Encode(std::string("a")), ValueEncoder::kUnknownCode);
    EXPECT_EQ(e->Encode(std::string("abcdefghij")), ValueEncoder::kUnknownCode);
    EXPECT_EQ(e->GetCodeCount(), static_cast<int>(texts.size()));
  }
  EXPECT_EQ(encoder.EncodeOrAdd("NA"), ValueEncoder::kMissingCode);
}

TEST(HostDictVar, RepeatedValidValueIsDeclaredOnce) {
  ScoreDictVar var("v", ScoreDictVar::kStringStorage, ScoreDictVar::kNominal);
  // The two "x" are separate objects, so the repeat must be found by value and not by address.
  var.AddValue(new StringValue("x"), ScoreDictVar::kValid);
  var.AddValue(new StringValue("x"), ScoreDictVar::kValid);
  var.AddValue(new StringValue("y"), ScoreDictVar::kValid);
  ASSERT_EQ(var.GetCategoryCount(), 2);
  // Labels and codes must stay aligned. If the second "x" had added a label but no code, "y" would
  // stand at index 2 with code 1.
  EXPECT_EQ(var.GetValueEncoder()->Encode(*var.GetValueLabels()[1].GetValue()), 1);
}

TEST(HostDictVar, ValueCheckAndMissingTest) {
  auto text = MakeStringVar();
  auto number = MakeNumericVar();
  // Variables without declared values: they accept any value of their storage kind in the rows
  // below, instead of checking it against a list.
  ScoreDictVar freeText("t", ScoreDictVar::kStringStorage, ScoreDictVar::kNominal);
  ScoreDictVar freeNumber("n", ScoreDictVar::kNumericStorage, ScoreDictVar::kContinuous);
  const double sysmis = NumericValue::GetSysmisValue();

  struct Case {
    const ScoreDictVar* var;
    std::shared_ptr<ScoreValue> value;
    bool valid;
    bool missing;
  };
  // Validity and missingness are separate answers. The number 7 is neither, -99 is missing but not
  // valid, and the system-missing number on the undeclared numeric variable is both. Kinds are not
  // converted, so the string "1" is not valid for a numeric variable that declares 1, but a
  // date-time value passes as a number.
  const Case cases[] = {
      {text.get(), std::make_shared<StringValue>("b"), true, false},
      {text.get(), std::make_shared<StringValue>("z"), false, false},
      {text.get(), std::make_shared<StringValue>("bad"), false, false},
      {text.get(), std::make_shared<StringValue>("?"), false, true},
      {text.get(), std::make_shared<NumericValue>(sysmis), false, true},
      {number.get(), std::make_shared<NumericValue>(2.5), true, false},
      {number.get(), std::make_shared<NumericValue>(3.0), false, false},
      {number.get(), std::make_shared<NumericValue>(7.0), false, false},
      {number.get(), std::make_shared<NumericValue>(-99.0), false, true},
      {number.get(), std::make_shared<NumericValue>(sysmis), false, true},
      {number.get(), std::make_shared<StringValue>("1"), false, false},
      {&freeText, std::make_shared<StringValue>("anything"), true, false},
      {&freeText, std::make_shared<NumericValue>(1.0), false, false},
      {&freeNumber, std::make_shared<NumericValue>(-4.0), true, false},
      {&freeNumber, std::make_shared<DateTimeValue>(86400.0), true, false},
      {&freeNumber, std::make_shared<StringValue>("4"), false, false},
      {&freeNumber, std::make_shared<NumericValue>(sysmis), true, true},
  };
  for (const Case& c : cases) {
    const std::string label = c.var->GetName() + " / " + c.value->GetString();
    EXPECT_EQ(c.var->IsValidValue(*c.value), c.valid) << label;
    EXPECT_EQ(c.var->IsMissingValue(*c.value), c.missing) << label;
  }

  // The test on a plain double knows the declared missing numbers and the system-missing value. A
  // string variable has only the latter, so -99 is not missing there.
  EXPECT_TRUE(number->IsMissingNumber(-99.0));
  EXPECT_TRUE(number->IsMissingNumber(sysmis));
  EXPECT_FALSE(number->IsMissingNumber(1.0));
  EXPECT_TRUE(text->IsMissingNumber(sysmis));
  EXPECT_FALSE(text->IsMissingNumber(-99.0));
}

TEST(HostDictVar, CopyIsDeep) {
  auto original = MakeStringVar();
  original->SetPosition(4);
  // Copy() returns a raw pointer that the caller must delete, hence the unique_ptr.
  std::unique_ptr<ScoreDictVar> copy(original->Copy());

  EXPECT_EQ(copy->GetName(), "colour");
  EXPECT_EQ(copy->GetStorageKind(), ScoreDictVar::kStringStorage);
  EXPECT_EQ(copy->GetMeasureLevel(), ScoreDictVar::kNominal);
  EXPECT_EQ(copy->GetPosition(), 4);
  ASSERT_EQ(copy->GetCategoryCount(), original->GetCategoryCount());
  for (int i = 0; i < copy->GetCategoryCount(); ++i) {
    const ScoreValue* a = original->GetValueLabels()[i].GetValue();
    const ScoreValue* b = copy->GetValueLabels()[i].GetValue();
    // The values must be equal but lie at different addresses; shared ones would tie the copy to
    // the life of the original.
    EXPECT_NE(a, b);
    EXPECT_TRUE(*a == *b);
  }
  ASSERT_NE(copy->GetValueEncoder(), original->GetValueEncoder());
  // "new" gets 3 in the copy, after "a", "b" and "c". The original must still not know it, which
  // proves that the encoders share no table.
  copy->GetValueEncoder()->EncodeOrAdd("new");
  EXPECT_EQ(copy->GetValueEncoder()->Encode(std::string("new")), 3);
  EXPECT_EQ(original->GetValueEncoder()->Encode(std::string("new")), ValueEncoder::kUnknownCode);
  // Missing and invalid values have no label, so the loop above cannot see whether they were
  // copied.
  EXPECT_TRUE(copy->IsMissingValue(StringValue("?")));
  EXPECT_FALSE(copy->IsValidValue(StringValue("bad")));

  // The copy outlives its original.
  original.reset();
  EXPECT_EQ(copy->GetValueLabels()[2].GetValue()->GetString(), "c");

  // A numeric variable has no encoder, so its missing and invalid numbers need a check of their
  // own.
  auto number = MakeNumericVar();
  std::unique_ptr<ScoreDictVar> numberCopy(number->Copy());
  EXPECT_TRUE(numberCopy->IsMissingNumber(-99.0));
  EXPECT_FALSE(numberCopy->IsValidValue(NumericValue(7.0)));
}

// Counts destructions through a pointer to the test's counter, which must outlive the variable.
struct CountedVar : ScoreDictVar {
  CountedVar(const std::string& name, int* deaths)
      : ScoreDictVar(name, kNumericStorage, kContinuous), deaths(deaths) {}
  ~CountedVar() override { ++*deaths; }
  int* deaths;
};

TEST(HostDictionary, AddLookupOrderDuplicateAndOwnership) {
  // Declared outside the block because the dictionary destroys its variables when the block ends,
  // and their destructors still write here.
  int deaths = 0;
  {
    BaseDictionary dictionary;
    auto* x = new CountedVar("x", &deaths);
    auto* y = new CountedVar("y", &deaths);
    EXPECT_TRUE(dictionary.AddVariable("x", x));
    EXPECT_TRUE(dictionary.AddVariable("y", y));
    // The dictionary takes ownership even when it refuses a name already in use: it deletes the
    // new variable during the call. A caller must not delete or use that variable afterwards.
    EXPECT_FALSE(dictionary.AddVariable("x", new CountedVar("x", &deaths)));
    EXPECT_EQ(deaths, 1) << "a refused variable is deleted";
    EXPECT_FALSE(dictionary.AddVariable("z", nullptr));

    EXPECT_EQ(dictionary.GetCount(), 2);
    ASSERT_EQ(dictionary.GetVariables().size(), 2u);
    // Variables are listed in the order they were added, and the refused duplicate leaves the
    // first "x" in place.
    EXPECT_EQ(dictionary.GetVariables()[0], x);
    EXPECT_EQ(dictionary.GetVariables()[1], y);
    EXPECT_EQ(dictionary.GetVariable("x"), x);
    EXPECT_EQ(dictionary.GetVariable("y"), y);
    // Look-up is case-sensitive, and a name that is not there gives null, not an error.
    EXPECT_EQ(dictionary.GetVariable("X"), nullptr);
    EXPECT_EQ(dictionary.GetVariable(""), nullptr);
  }
  // One refused variable plus the two that the dictionary owned until the block ended.
  EXPECT_EQ(deaths, 3);
}

}  // namespace
