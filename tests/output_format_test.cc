// The output text of ruleset-score, function by function: CSV cells quoted
// only when they must be, JSON strings that are always valid JSON, and the
// result columns of one case in both forms.
#include "output_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ruleset_cli;

struct TextCase {
  std::string input;
  std::string output;
};

TEST(OutputFormat, CsvCellsAreQuotedOnlyWhenTheyMustBe) {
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

TEST(OutputFormat, JsonStringsAreEscapedAndAlwaysValid) {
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

TEST(OutputFormat, ResultColumnsOfOneCase) {
  const std::string r1 = "r1";
  const std::string r2 = "r2";
  const std::string quoted = "r,1";
  const std::string* const one[] = {&quoted};
  const std::string* const two[] = {&r1, &r2};
  const std::string* const mixed[] = {&r1, &quoted};
  struct Case {
    const char* name;
    CaseOutcome outcome;
    std::string csv;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"nothing set", {false, "", -1.0, nullptr, 0}, ",,-1,",
       "{\"prediction\": null, \"confidence\": -1, \"rule_ids\": []}\n"},
      {"one rule, quoted", {true, "a,b", 0.25, one, 1}, ",\"a,b\",0.25,\"r,1\"",
       "{\"prediction\": \"a,b\", \"confidence\": 0.25, \"rule_ids\": [\"r,1\"]}\n"},
      {"two rules joined", {true, "yes", 1.0, two, 2}, ",yes,1,r1;r2",
       "{\"prediction\": \"yes\", \"confidence\": 1, \"rule_ids\": [\"r1\", \"r2\"]}\n"},
      // One identifier that needs quotes quotes the whole joined cell.
      {"two rules, one quoted", {true, "yes", 1.0, mixed, 2}, ",yes,1,\"r1;r,1\"",
       "{\"prediction\": \"yes\", \"confidence\": 1, \"rule_ids\": [\"r1\", \"r,1\"]}\n"},
      {"confidence not finite", {true, "no", std::nan(""), nullptr, 0}, ",no,nan,",
       "{\"prediction\": \"no\", \"confidence\": null, \"rule_ids\": []}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string csv;
    AppendCsvOutcome(csv, c.outcome);
    EXPECT_EQ(csv, c.csv);
    std::string json;
    AppendJsonOutcome(json, c.outcome);
    EXPECT_EQ(json, c.json);
  }

  std::string header;
  AppendCsvHeader(header, {"x", "s,t", ""});
  EXPECT_EQ(header, "x,\"s,t\",,prediction,confidence,rule_ids\n");
}

}  // namespace
