// ParseNumberCell: which cells are numbers, and that its short way for
// plain decimals gives exactly what the general parse gives;
// ParseNumericFieldCell: the words a boolean field reads besides numbers.
#include "frontend/number_cell.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using ruleset_frontend::ParseNumberCell;
using ruleset_frontend::ParseNumericFieldCell;

TEST(NumberCell, WholeFiniteDecimalNumbersOnly) {
  const std::vector<std::pair<std::string, double>> numbers = {
      {"0", 0.0},          {"3.5", 3.5},        {"-2", -2.0},    {".5", 0.5},
      {"4.", 4.0},         {"0003.25", 3.25},   {"1e1", 10.0},   {"1E+2", 100.0},
      {"2.5e-3", 0.0025},  {"0.1", 0.1},        {"-12.345", -12.345},
      // 15 digits take the short way; 16 and more the general parse.
      {"123456789012345", 123456789012345.0},
      {"12345678901234.5", 12345678901234.5},
      {"9007199254740993", 9007199254740992.0},
  };
  for (const auto& [cell, expected] : numbers) {
    SCOPED_TRACE(cell);
    double value = 0.0;
    EXPECT_TRUE(ParseNumberCell(cell, value));
    EXPECT_EQ(value, expected);
  }
  double zero = 1.0;
  ASSERT_TRUE(ParseNumberCell("-0", zero));
  EXPECT_TRUE(std::signbit(zero)) << "-0 keeps its sign";

  const std::vector<std::string> notNumbers = {
      "",   "-",   ".",   "nan", "inf",   "-inf", "0x10", "1e400", "-1e400", "12abc",
      " 5", "5 ",  "+5",  "--1", "1.2.3", "1e",   "1,5",  "\xef\xbb\xbf" "1"};
  for (const std::string& cell : notNumbers) {
    SCOPED_TRACE(cell);
    double value = 7.0;
    EXPECT_FALSE(ParseNumberCell(cell, value));
    EXPECT_EQ(value, 7.0) << "a refused cell leaves the value alone";
  }
}

TEST(NumberCell, PlainDecimalsReadAsTheGeneralParseReadsThem) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 17);
    std::string cell = random() % 2 == 0 ? "-" : "";
    const int point = static_cast<int>(random() % static_cast<std::uint64_t>(digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) cell.push_back('.');
      cell.push_back(static_cast<char>('0' + random() % 10));
    }
    SCOPED_TRACE(cell);
    double expected = 0.0;
    const std::from_chars_result result =
        std::from_chars(cell.data(), cell.data() + cell.size(), expected);
    ASSERT_TRUE(result.ec == std::errc() && result.ptr == cell.data() + cell.size());
    double value = 0.0;
    ASSERT_TRUE(ParseNumberCell(cell, value));
    ASSERT_EQ(value, expected);
    ASSERT_EQ(std::signbit(value), std::signbit(expected));
    // Read up to the LF after it, as the row reader reads it.
    if (digits > 15) continue;  // no plain decimal: the general parse's
    const std::string line = cell + "\n";
    double before = 0.0;
    ASSERT_EQ(ruleset_frontend::ParsePlainDecimalBeforeStop(line.data(), before),
              line.data() + cell.size());
    ASSERT_EQ(before, expected);
    ASSERT_EQ(std::signbit(before), std::signbit(expected));
  }
}

// The prefix parse the row reader uses where a cell lies in the row: where
// it stops, and that what it reads is what std::from_chars reads from the
// same bytes. `end` cuts the text after `size` bytes; the bytes past it
// are digits, so a parse that reads past its end shows in the value. The
// parse that stops at the row's LF instead of its end gives the same for
// the text cut there and followed by an LF.
TEST(NumberCell, PlainDecimalPrefixStopsWhereTheNumberEnds) {
  using ruleset_frontend::ParsePlainDecimalBeforeStop;
  using ruleset_frontend::ParsePlainDecimalPrefix;
  struct Case {
    const char* text;
    std::size_t size;  // the bytes before `end`
    int stop;          // bytes read; -1: refused
  };
  const Case cases[] = {
      {"0.943,0.307", 11, 5},
      {"0.943", 5, 5},                       // last cell of a row without an LF
      {"0.94399", 4, 4},                     // end inside the fraction
      {"1234599", 4, 4},                     // end inside the whole part
      {"-0,", 3, 2},
      {"-12.5\n", 6, 5},
      {"0007.50,", 8, 7},
      {"123456789012345,", 16, 15},          // 15 digits
      {"12345678901234.5,", 17, 16},
      {"1234567890123456,", 17, -1},         // 16 digits: the general parse
      {"1234567890123.456", 17, -1},
      {"0.0000000000000001", 18, -1},
      {"99999999999999999999999", 23, -1},   // wraps the digits, refused by count
      {"12abc", 5, 2},
      {"1e5,", 4, 1},
      {"1.5.2", 5, 3},
      {"1.", 2, -1},
      {"1.,", 3, -1},
      {".5", 2, -1},
      {"-", 1, -1},
      {"-.5", 3, -1},
      {"-,1", 3, -1},
      {"", 0, -1},
      {"/1", 2, -1},                         // the bytes beside the digits
      {":1", 2, -1},
      {"1/", 2, 1},
      {"1:", 2, 1},
      {"\xb0" "1", 2, -1},                   // a byte above 0x7f
      {",5", 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " (" + std::to_string(c.size) + " bytes)");
    std::string buffer(c.text);
    buffer.append("7777");
    const char* const begin = buffer.data();
    double value = 42.0;
    const char* const stop = ParsePlainDecimalPrefix(begin, begin + c.size, value);
    std::string line(c.text, c.size);
    line.append("\n7777");
    double beforeStop = 42.0;
    const char* const lineStop = ParsePlainDecimalBeforeStop(line.data(), beforeStop);
    if (c.stop < 0) {
      EXPECT_EQ(stop, nullptr);
      EXPECT_EQ(value, 42.0) << "a refused text leaves the value alone";
      EXPECT_EQ(lineStop, nullptr);
      EXPECT_EQ(beforeStop, 42.0);
      continue;
    }
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop - begin, c.stop);
    ASSERT_NE(lineStop, nullptr);
    EXPECT_EQ(lineStop - line.data(), c.stop);
    EXPECT_EQ(beforeStop, value);
    EXPECT_EQ(std::signbit(beforeStop), std::signbit(value));
    double expected = 0.0;
    const std::from_chars_result result = std::from_chars(begin, stop, expected);
    ASSERT_TRUE(result.ec == std::errc() && result.ptr == stop);
    EXPECT_EQ(value, expected);
    EXPECT_EQ(std::signbit(value), std::signbit(expected));
  }
}

TEST(NumberCell, BooleanFieldsAlsoReadTrueAndFalse) {
  struct Case {
    const char* cell;
    bool isBoolean;
    bool accepted;
    double value;
  };
  const Case cases[] = {
      {"true", true, true, 1.0},    {"FALSE", true, true, 0.0},  {"True", true, true, 1.0},
      {"2.5", true, true, 2.5},     {"0", false, true, 0.0},     {"true", false, false, 0.0},
      {"false", false, false, 0.0}, {"yes", true, false, 0.0},   {" true", true, false, 0.0},
      {"t", true, false, 0.0},      {"nan", true, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cell) + (c.isBoolean ? " (boolean)" : " (numeric)"));
    double value = 7.0;
    ASSERT_EQ(ParseNumericFieldCell(c.cell, c.isBoolean, value), c.accepted);
    EXPECT_EQ(value, c.accepted ? c.value : 7.0);
  }
}

}  // namespace
