// A cell's text written out again: CSV cells quoted only when they must
// be, JSON strings that are always valid JSON.
#include "csv/cell_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ruleset_csv;

struct TextCase {
  std::string input;
  std::string output;
};

TEST(CellText, CsvCellsAreQuotedOnlyWhenTheyMustBe) {
  const std::vector<TextCase> cases = {
      {"", ""},
      {"plain", "plain"},
      {" spaces kept ", " spaces kept "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"cr\r", "\"cr\r\""},
      {"two\nlines", "\"two\nlines\""},
      // The same bytes with the high bit set are ordinary bytes, also in
      // the eight-byte steps of the quoting test.
      {"\xac\xa2\x8d\x8a\xac\xa2\x8d\x8a\xac", "\xac\xa2\x8d\x8a\xac\xa2\x8d\x8a\xac"},
      {"0123456789abcdef,", "\"0123456789abcdef,\""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.input);
    std::string out = "prefix;";
    AppendCsvCell(out, c.input);
    EXPECT_EQ(out, "prefix;" + c.output);
  }

  // Each special byte at each place of a cell that spans two words and a
  // tail.
  for (const char special : {',', '"', '\r', '\n'}) {
    for (std::size_t at = 0; at < 19; ++at) {
      std::string cell(19, 'x');
      cell[at] = special;
      SCOPED_TRACE("byte " + std::to_string(static_cast<int>(special)) + " at " +
                   std::to_string(at));
      EXPECT_TRUE(CsvCellNeedsQuotes(cell));
    }
  }
  EXPECT_FALSE(CsvCellNeedsQuotes(std::string(19, 'x')));
}

TEST(CellText, JsonStringsAreEscapedAndAlwaysValid) {
  const std::vector<TextCase> cases = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\t\x01", "\"\\n\\t\\u0001\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      // Bytes that are not UTF-8 become U+FFFD.
      {"\xff", "\"\xef\xbf\xbd\""},
      {"re\xc3", "\"re\xef\xbf\xbd\""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.input);
    std::string out = "[";
    AppendJsonString(out, c.input);
    EXPECT_EQ(out, "[" + c.output);
  }
}

}  // namespace
