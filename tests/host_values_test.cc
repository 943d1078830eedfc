// Values of the host framework: number formatting and parsing, date-times,
// equality across kinds and cloning.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "host/score_value.h"

using namespace KVZantor_931;

namespace {

// Pins down how the value classes turn numbers, texts and date-times into each other, and when two
// values count as equal. OstreamText gives the reference for number formatting: the text a default
// stream writes on the same platform. The parsing tests run tables of accepted and refused texts
// through the static TryParse functions, then check the constructors or the written form against
// the result. The last test works through base pointers, so comparison and cloning are exercised
// as polymorphic calls.
std::string OstreamText(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

TEST(HostNumericValue, FormatsLikeADefaultOstream) {
  const double cases[] = {0.0,       -0.0,         1.0,      -1.0,       0.25,
                          1e7,       1234567.0,    123456.0, 0.0001,     0.00001,
                          1e-300,    3.14159265,   2.5e15,   -7.125e-9,  DBL_MAX,
                          -DBL_MAX,  DBL_MIN,      4.9e-324, 100.0,      999999.5,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  // A default stream keeps six significant digits, so 1234567 is expected as "1.23457e+06". Taking
  // the expected text from a stream at run time also covers infinities and NaN, whose spelling is
  // the library's.
  for (double value : cases) {
    EXPECT_EQ(NumericValue::Format(value), OstreamText(value)) << "value " << value;
    EXPECT_EQ(NumericValue(value).GetString(), OstreamText(value)) << "value " << value;
  }
}

TEST(HostNumericValue, TryParseAcceptsOnlyWholeFiniteDecimals) {
  struct Case {
    const char* text;
    bool ok;
    double expected;
  };
  const Case cases[] = {
      {"1", true, 1.0},        {"-2.5", true, -2.5},      {"+1", true, 1.0},
      {"1.", true, 1.0},       {".5", true, 0.5},         {"1e5", true, 1e5},
      {"-1E-3", true, -1e-3},  {" \t7\r\n", true, 7.0},   {"-0", true, -0.0},
      {"+.5", true, 0.5},      {"", false, 0},            {"   ", false, 0},
      {"nan", false, 0},       {"NaN", false, 0},         {"inf", false, 0},
      {"-infinity", false, 0}, {"0x10", false, 0},        {"1e400", false, 0},
      {"12abc", false, 0},     {"1 2", false, 0},         {"+-1", false, 0},
      {"++1", false, 0},       {"+", false, 0},           {"-", false, 0},
      {"e5", false, 0},        {"1,5", false, 0},         {"\v1", false, 0},
  };
  for (const Case& c : cases) {
    // A value that no row expects, so a refused text that still wrote to the output shows up
    // below.
    double out = 12345.0;
    EXPECT_EQ(NumericValue::TryParse(c.text, out), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(out, c.expected) << '"' << c.text << '"';
      // The constructor takes the same texts but has no way to return false: a refused text such
      // as "12abc" yields the system-missing value instead of an exception.
      EXPECT_EQ(NumericValue(std::string(c.text)).GetDouble(), c.expected);
    } else {
      EXPECT_EQ(out, 12345.0) << "output touched for \"" << c.text << '"';
      EXPECT_TRUE(NumericValue::IsSystemMissingValue(NumericValue(std::string(c.text)).GetDouble()))
          << '"' << c.text << '"';
    }
  }
  // The table cannot check the sign, because -0.0 == 0.0 holds for doubles; signbit tells them
  // apart.
  double negativeZero = 1.0;
  ASSERT_TRUE(NumericValue::TryParse("-0", negativeZero));
  EXPECT_TRUE(std::signbit(negativeZero));
}

TEST(HostNumericValue, SystemMissingAndInfinity) {
  const double sysmis = NumericValue::GetSysmisValue();
  // System-missing is an ordinary finite number, the lowest double, and not NaN. It therefore
  // compares equal to itself, and a very low value such as -1e300 is still a real one.
  EXPECT_EQ(sysmis, -DBL_MAX);
  EXPECT_TRUE(std::isfinite(sysmis));
  EXPECT_TRUE(NumericValue::IsSystemMissingValue(sysmis));
  EXPECT_FALSE(NumericValue::IsSystemMissingValue(-1e300));
  EXPECT_TRUE(std::isinf(NumericValue::GetInfinity()));
  EXPECT_GT(NumericValue::GetInfinity(), 0.0);
  EXPECT_TRUE(NumericValue::IsSystemMissingValue(NumericValue().GetDouble()));
  // A string value has no number to give, even when its text would parse as one.
  EXPECT_TRUE(NumericValue::IsSystemMissingValue(StringValue("3").GetDouble()));
}

TEST(HostDateTimeValue, ParsesAndWritesIsoTexts) {
  struct Case {
    const char* text;
    bool ok;
    double seconds;
    const char* written;  // GetString of the parsed value
  };
  // Seconds count from 1970-01-01 and are negative before it. 2024-03-15 is day 19797, so its row
  // is 19797 * 86400 + 13 * 3600 + 45 * 60 + 30 = 1710510330. A time alone falls on the first day,
  // 3600 + 120 + 3 = 3723, and is written back with that date. A value at midnight is written as
  // the date only.
  const Case cases[] = {
      {"1970-01-01", true, 0.0, "1970-01-01"},
      {"1970-01-02", true, 86400.0, "1970-01-02"},
      {"2000-02-29", true, 951782400.0, "2000-02-29"},
      {"1969-12-31", true, -86400.0, "1969-12-31"},
      {"2024-03-15T13:45:30", true, 1710510330.0, "2024-03-15T13:45:30"},
      {"1960-06-01T06:00:00", true, -302464800.0, "1960-06-01T06:00:00"},
      {"01:02:03", true, 3723.0, "1970-01-01T01:02:03"},
      {" 2001-01-01 ", true, 978307200.0, "2001-01-01"},
      {"2001-02-29", false, 0, ""},
      {"2000-13-01", false, 0, ""},
      {"2000-00-10", false, 0, ""},
      {"24:00:00", false, 0, ""},
      {"12:60:00", false, 0, ""},
      {"2000-1-01", false, 0, ""},
      {"2000-01-01 10:00:00", false, 0, ""},
      {"2000-01-01T10:00", false, 0, ""},
      {"abc", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    double seconds = -5.0;
    EXPECT_EQ(DateTimeValue::TryParse(c.text, seconds), c.ok) << '"' << c.text << '"';
    // For a refused text only the return value is checked, not what happened to seconds.
    if (!c.ok) continue;
    EXPECT_EQ(seconds, c.seconds) << '"' << c.text << '"';
    const std::string written = DateTimeValue(seconds).GetString();
    EXPECT_EQ(written, c.written);
    // Written text may differ from the input, as with the time-only row, so it is parsed again to
    // show that the number survives.
    double again = 0.0;
    ASSERT_TRUE(DateTimeValue::TryParse(written, again)) << written;
    EXPECT_EQ(again, seconds) << written;
  }
  // Numbers with no whole-second ISO form are written as numbers.
  EXPECT_EQ(DateTimeValue(1.5).GetString(), "1.5");
  // The system-missing value has no calendar form either and falls back to the plain number text.
  EXPECT_EQ(DateTimeValue(NumericValue::GetSysmisValue()).GetString(),
            NumericValue::Format(NumericValue::GetSysmisValue()));
}

TEST(HostValues, EqualityNeedsSameKindAndContentAndClonesAreEqual) {
  const NumericValue one(1.0);
  const NumericValue otherOne(1.0);
  const NumericValue two(2.0);
  const StringValue oneText("1");
  const StringValue oneTextAgain("1");
  const StringValue spaced("1 ");
  const DateTimeValue oneSecond(1.0);
  const DateTimeValue twoSeconds(2.0);

  struct Case {
    const ScoreValue* a;
    const ScoreValue* b;
    bool equal;
  };
  const Case cases[] = {
      {&one, &otherOne, true},           {&one, &two, false},
      {&one, &oneText, false},           {&oneText, &one, false},
      {&oneText, &oneTextAgain, true},   {&oneText, &spaced, false},
      {&one, &oneSecond, false},         {&oneSecond, &one, false},
      {&oneSecond, &twoSeconds, false},  {&oneSecond, &oneSecond, true},
  };
  for (const Case& c : cases) {
    // Unequal kinds appear in both orders, so an operator that looked only at its left side's kind
    // would fail. Both operators are called, since one could change without the other.
    EXPECT_EQ(*c.a == *c.b, c.equal) << c.a->GetString() << " vs " << c.b->GetString();
    EXPECT_EQ(*c.a != *c.b, !c.equal);
  }

  const ScoreValue* originals[] = {&one, &oneText, &oneSecond};
  for (const ScoreValue* original : originals) {
    // Clone hands back a raw pointer that the caller must delete; the unique_ptr does so even when
    // an assertion leaves the test early.
    std::unique_ptr<ScoreValue> copy(original->Clone());
    ASSERT_NE(copy.get(), original);
    EXPECT_EQ(copy->GetKind(), original->GetKind());
    EXPECT_TRUE(*copy == *original);
    EXPECT_EQ(copy->GetString(), original->GetString());
  }
}

}  // namespace
