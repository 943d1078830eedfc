// The output text of ruleset-score: the header line and the result columns
// of one case in both forms.
#include "cli/output_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ruleset_cli;

TEST(OutputFormat, ResultColumnsOfOneCase) {
  const std::string r1 = "r1";
  const std::string r2 = "r2";
  const std::string quoted = "r,1";
  // The outcome refers to rule identifiers through arrays of pointers, so the strings and the
  // arrays are declared here to outlive the table of cases.
  const std::string* const one[] = {&quoted};
  const std::string* const two[] = {&r1, &r2};
  const std::string* const mixed[] = {&r1, &quoted};
  struct Case {
    const char* name;
    CaseOutcome outcome;
    std::string csv;
    std::string json;
  };
  // The CSV text starts with a comma and has no newline, as it continues a row that already holds
  // the input cells; the JSON text is a whole line with its newline. An unset prediction is an
  // empty cell in CSV and null in JSON. NaN is written as nan in CSV but as null in JSON, which
  // has no such number.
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
  // The third input name is empty and still takes a cell, so the result columns stay in their
  // places.
  AppendCsvHeader(header, {"x", "s,t", ""});
  EXPECT_EQ(header, "x,\"s,t\",,prediction,confidence,rule_ids\n");
}

}  // namespace
