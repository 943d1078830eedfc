// The mining schema's value treatments: the case table of
// tests/data/value_treatments/cases.txt scored through ruleset-score (the
// Python package scores the same table in python/tests), the treatments
// that refuse a document, the classification every field has, and the
// rule for a text that is no number, which a treatment that keeps it as
// written leaves as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/value_treatment.h"
#include "tests/support/file_text.h"
#include "tests/support/pmml_test_support.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using ruleset_frontend::FieldTreatment;
using ruleset_frontend::ValueClass;
using ruleset_frontend::ValueTreatments;
using testing_support::ProcessOutcome;
using testing_support::ReadFile;
using testing_support::RunProcess;
using testing_support::WriteFile;

// Turns a table of cases into PMML documents and CSV files, runs the scoring program on them as a
// separate process and checks its exit status, output and error text. ReadCases parses the table,
// CaseDocument gives each case a field and rules whose ids tell which value the model saw, and
// Score writes both files and runs the program. A case's position in the vector names its field in
// the document, the CSV header and the expected ids, so all three must come from the same vector.
// The smaller tests use OneFieldDocument, and the last one asks ValueTreatments directly, without
// a process.
const std::string kProgram = RULESET_SCORE_PATH;
const fs::path kCases = fs::path(TEST_DATA_DIR) / "value_treatments" / "cases.txt";

// One row of the table. The members children and attributes are raw XML pasted into the DataField
// and the MiningField; cell is the CSV text, or "(absent)" for a field that gets no column. The
// member seen is the value expected after treatment, "missing", or "(other)" for a present value
// that is not a declared one.
struct Case {
  int line = 0;
  std::string optype, dataType, children, attributes, cell, seen;
  std::string standard;  // what the model sees with --pmml-standard, or "invalid"
};

// Strips spaces only, not tabs. For "  ab " the first and last kept positions are 2 and 3, so the
// length is 3 - 2 + 1 = 2; an empty or all-space text gives "".
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<Case> ReadCases() {
  std::vector<Case> cases;
  std::istringstream lines(ReadFile(kCases));
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Counted before comments and empty lines are skipped, so the number in a failure message is
    // the real line in cases.txt.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> columns;
    for (std::size_t start = 0;;) {
      // The separator includes its spaces, so a bare bar inside a column does not split it. At the
      // last column bar is npos, and npos - start is still far longer than the line, so substr
      // takes the rest.
      const std::size_t bar = line.find(" | ", start);
      columns.push_back(Trim(line.substr(start, bar - start)));
      if (bar == std::string::npos) break;
      start = bar + 3;
    }
    // A malformed row fails the test but does not end the reading, so the rows after it are still
    // checked.
    EXPECT_TRUE(columns.size() == 5 || columns.size() == 6) << "line " << number;
    if (columns.size() != 5 && columns.size() != 6) continue;
    Case c;
    c.line = number;
    // The first column holds two words: "continuous double" gives the optype "continuous" and the
    // dataType "double".
    const std::size_t space = columns[0].find(' ');
    c.optype = columns[0].substr(0, space);
    c.dataType = columns[0].substr(space + 1);
    // A lone "-" stands for nothing in these two columns, and a pair of quotes stands for an empty
    // cell in the next.
    c.children = columns[1] == "-" ? "" : columns[1];
    c.attributes = columns[2] == "-" ? "" : columns[2];
    c.cell = columns[3] == "\"\"" ? "" : columns[3];
    c.seen = columns[4];
    // The sixth column is needed only where --pmml-standard changes the outcome; with five columns
    // the expectation is the same with and without the option.
    c.standard = columns.size() == 6 ? columns[5] : c.seen;
    cases.push_back(c);
  }
  return cases;
}

// The values of the Value elements of `children` that declare no property.
std::vector<std::string> ValidValues(const std::string& children) {
  // This is a plain text scan, so it finds only elements written with value as the first attribute
  // and closed by "/>". For <Value value="a"/><Value value="?" property="missing"/> it returns
  // just "a".
  std::vector<std::string> values;
  const std::string open = "<Value value=\"";
  for (std::size_t at = children.find(open); at != std::string::npos;
       at = children.find(open, at + 1)) {
    const std::size_t start = at + open.size();
    const std::size_t quote = children.find('"', start);
    const std::size_t end = children.find("/>", quote);
    if (children.substr(quote, end - quote).find("property=") == std::string::npos) {
      values.push_back(children.substr(start, quote - start));
    }
  }
  return values;
}

// Turns a zero-based index into a one-based name: 0 gives "f1".
std::string FieldName(std::size_t i) { return "f" + std::to_string(i + 1); }

// One document with a field per case; every case's field has a rule
// `equal` to the value the case expects (id fN=VALUE; isNotMissing, id
// fN:other, for "(other)") and a rule isMissing (id fN:missing).
// weightedSum lists every rule that fires.
std::string CaseDocument(const std::vector<Case>& cases) {
  std::string fields, mining, rules;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string name = FieldName(i);
    fields += "<DataField name=\"" + name + "\" optype=\"" + c.optype + "\" dataType=\"" +
              c.dataType + "\">" + c.children + "</DataField>\n";
    mining += "<MiningField name=\"" + name + "\" " + c.attributes + "/>\n";
    // The value goes into the rule's id as well as its predicate, so a fired id such as "f3=5"
    // says by itself what the model saw in f3.
    const auto equalRule = [&](const std::string& value) {
      rules += "<SimpleRule id=\"" + name + "=" + value +
               "\" score=\"t\" weight=\"1\"><SimplePredicate field=\"" + name +
               "\" operator=\"equal\" value=\"" + value + "\"/></SimpleRule>\n";
    };
    // An equal rule is added for each declared valid value, although none should fire. If the
    // treatment wrongly produced one of them, its id would appear beside ":other" and fail the
    // test.
    if (c.seen == "(other)") {
      // Present, and none of the declared valid values.
      rules += "<SimpleRule id=\"" + name +
               ":other\" score=\"t\" weight=\"1\"><SimplePredicate field=\"" + name +
               "\" operator=\"isNotMissing\"/></SimpleRule>\n";
      for (const std::string& value : ValidValues(c.children)) equalRule(value);
    } else if (c.seen != "missing") {
      equalRule(c.seen);
    }
    // Written for every field, not just those expected to be missing, so a value that gets lost on
    // the way shows up as "fN:missing".
    rules += "<SimpleRule id=\"" + name +
             ":missing\" score=\"t\" weight=\"1\"><SimplePredicate field=\"" + name +
             "\" operator=\"isMissing\"/></SimpleRule>\n";
  }
  return "<PMML version=\"4.4\" xmlns=\"http://www.dmg.org/PMML-4_4\"><DataDictionary>\n" +
         fields +
         "<DataField name=\"y\" optype=\"categorical\" dataType=\"string\"><Value value=\"t\"/>"
         "</DataField>\n</DataDictionary>\n<RuleSetModel functionName=\"classification\">"
         "<MiningSchema>\n" +
         mining +
         "<MiningField name=\"y\" usageType=\"predicted\"/></MiningSchema>\n"
         "<RuleSet defaultScore=\"t\"><RuleSelectionMethod criterion=\"weightedSum\"/>\n" +
         rules + "</RuleSet></RuleSetModel></PMML>\n";
}

// Gives each test its own scratch directory, removed again in TearDown. A test may call Score
// several times, since each call overwrites the same two files and waits for its own outcome.
class ValueTreatmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = testing_support::MakeScratchDirectory("value_treatment_test");
    ASSERT_FALSE(m_dir.empty());
  }
  void TearDown() override { fs::remove_all(m_dir); }

  ProcessOutcome Score(const std::string& document, const std::string& csv,
                       const std::vector<std::string>& options = {}) {
    WriteFile(m_dir / "model.pmml", document);
    WriteFile(m_dir / "cases.csv", csv);
    // The options go between --quiet and the two paths, and the model comes before the cases.
    std::vector<std::string> command = {kProgram, "--quiet"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back((m_dir / "model.pmml").string());
    command.push_back((m_dir / "cases.csv").string());
    return RunProcess(command);
  }

  fs::path m_dir;
};

TEST_F(ValueTreatmentTest, EveryCaseOfTheTableIsScoredWithTheTreatedValue) {
  const std::vector<Case> cases = ReadCases();
  ASSERT_FALSE(cases.empty());
  std::string header, row;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // An absent field gets neither a header nor a cell, but it keeps its number, so the header may
    // skip from f2 to f4 while the document still declares f3.
    if (cases[i].cell == "(absent)") continue;
    // The header decides for both strings. The row cannot, because it is still empty after a first
    // cell with empty text.
    const char* comma = header.empty() ? "" : ",";
    header += comma + FieldName(i);
    row += comma + cases[i].cell;
  }
  const ProcessOutcome outcome = Score(CaseDocument(cases), header + "\n" + row + "\n");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The second line's last cell: the fired rules.
  const std::string line = outcome.out.substr(outcome.out.find('\n') + 1);
  // Takes what follows the last comma, without the closing newline. For "1,t,1,f1=1" and a newline
  // the size is 11 and the comma is at 5, so 11 - 5 - 2 = 4 characters remain: "f1=1". This relies
  // on rule ids that contain no comma.
  const std::string fired = line.substr(line.rfind(',') + 1, line.size() - line.rfind(',') - 2);
  std::vector<std::string> firedIds;
  std::istringstream ids(fired);
  for (std::string id; std::getline(ids, id, ';');) firedIds.push_back(id);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string name = FieldName(i);
    const std::string& seen = cases[i].seen;
    const std::string expected =
        name + (seen == "missing" ? ":missing" : seen == "(other)" ? ":other" : "=" + seen);
    std::vector<std::string> ofField;
    for (const std::string& id : firedIds) {
      // The character after the name is compared too; otherwise f1 would also collect the ids of
      // f10 and f11.
      if (id.compare(0, name.size() + 1, name + "=") == 0 ||
          id.compare(0, name.size() + 1, name + ":") == 0) {
        ofField.push_back(id);
      }
    }
    // Exactly one id may fire for each field, so an additional ":missing" or a second value fails
    // as surely as a wrong one.
    EXPECT_EQ(ofField, std::vector<std::string>{expected})
        << "cases.txt line " << cases[i].line << ": cell \"" << cases[i].cell << "\" with "
        << cases[i].attributes;
  }
}

TEST_F(ValueTreatmentTest, UnderPmmlStandardEveryCaseOfTheTableIsScoredOrInvalid) {
  // The cases the option leaves valid in one row, as above; each case it
  // makes invalid on its own, since one invalid field makes the whole case
  // invalid.
  std::vector<Case> valid, invalid;
  // Each case is copied because seen is overwritten below. CaseDocument reads only seen, so
  // putting the standard expectation there makes it write the right rules for this option.
  for (Case c : ReadCases()) {
    if (c.standard == "invalid") {
      invalid.push_back(c);
    } else {
      c.seen = c.standard;
      valid.push_back(c);
    }
  }
  // Both groups must have cases, or one half of the test would pass without checking a thing.
  ASSERT_FALSE(valid.empty());
  ASSERT_FALSE(invalid.empty());
  std::string header, row;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    if (valid[i].cell == "(absent)") continue;
    const char* comma = header.empty() ? "" : ",";
    header += comma + FieldName(i);
    row += comma + valid[i].cell;
  }
  const ProcessOutcome outcome =
      Score(CaseDocument(valid), header + "\n" + row + "\n", {"--pmml-standard"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  // The option adds a last column, invalid, which lists the fields that made a case invalid.
  EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n')),
            header + ",prediction,confidence,rule_ids,invalid");
  // The second line: the cells, t, 1, the fired rules, and no invalid field.
  std::string line = outcome.out.substr(outcome.out.find('\n') + 1);
  ASSERT_GE(line.size(), 2u);
  // With no invalid field the line ends in an empty cell, that is a comma and the newline.
  // Dropping those two characters makes rule_ids the last cell, so it can be cut out at the last
  // comma as in the test above.
  ASSERT_EQ(line.substr(line.size() - 2), ",\n");
  line.erase(line.size() - 2);
  std::vector<std::string> firedIds;
  std::istringstream ids(line.substr(line.rfind(',') + 1));
  for (std::string id; std::getline(ids, id, ';');) firedIds.push_back(id);
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const std::string name = FieldName(i);
    const std::string& seen = valid[i].seen;
    const std::string expected =
        name + (seen == "missing" ? ":missing" : seen == "(other)" ? ":other" : "=" + seen);
    std::size_t count = 0;
    for (const std::string& id : firedIds) {
      if (id.compare(0, name.size() + 1, name + "=") == 0 ||
          id.compare(0, name.size() + 1, name + ":") == 0) {
        EXPECT_EQ(id, expected) << "cases.txt line " << valid[i].line;
        ++count;
      }
    }
    // The loop alone would accept a field for which no rule fired; the count rules that out.
    EXPECT_EQ(count, 1u) << "cases.txt line " << valid[i].line;
  }

  for (const Case& c : invalid) {
    // A CSV file needs some column, so an absent field is tested with a column "other" that the
    // document does not declare, holding "z". The field f1 then has no column at all.
    const bool absent = c.cell == "(absent)";
    const std::string cell = absent ? "z" : c.cell;
    const ProcessOutcome alone =
        Score(CaseDocument({c}), (absent ? "other\n" : "f1\n") + cell + "\n", {"--pmml-standard"});
    const std::string where = "cases.txt line " + std::to_string(c.line);
    // An invalid case is a result and not a failure of the run, so the status stays 0 and only a
    // warning is written.
    ASSERT_EQ(alone.status, 0) << where << ": " << alone.err;
    // The prediction and the rule ids are empty and the confidence is -1: a cell "12" gives
    // "12,,-1,,f1".
    EXPECT_EQ(alone.out.substr(alone.out.find('\n') + 1), cell + ",,-1,,f1\n") << where;
    EXPECT_NE(alone.err.find("warning: 1 case has an invalid value and no result; the first: " +
                             (m_dir / "cases.csv").string() + ":2, field \"f1\""),
              std::string::npos)
        << where << ": " << alone.err;
  }
}

// A small document with one field x (declared by `dataField`) whose
// MiningField writes `attributes`, in a second RuleSetModel too when
// `secondAttributes` is given.
std::string OneFieldDocument(const std::string& dataField, const std::string& attributes,
                             const char* secondAttributes = nullptr) {
  const auto model = [](const std::string& written) {
    return "<RuleSetModel functionName=\"classification\"><MiningSchema>\n"
           "<MiningField name=\"x\" " +
           written +
           "/>\n<MiningField name=\"y\" usageType=\"predicted\"/></MiningSchema>\n"
           "<RuleSet defaultScore=\"no\" defaultConfidence=\"0.5\">"
           "<RuleSelectionMethod criterion=\"firstHit\"/>"
           "<SimpleRule id=\"gt3\" score=\"yes\" confidence=\"1\"><SimplePredicate field=\"x\" "
           "operator=\"greaterThan\" value=\"3\"/></SimpleRule></RuleSet></RuleSetModel>\n";
  };
  return "<PMML version=\"4.4\" xmlns=\"http://www.dmg.org/PMML-4_4\">\n<DataDictionary>\n" +
         dataField +
         "\n<DataField name=\"y\" optype=\"categorical\" dataType=\"string\">"
         "<Value value=\"yes\"/><Value value=\"no\"/></DataField>\n</DataDictionary>\n" +
         model(attributes) + (secondAttributes != nullptr ? model(secondAttributes) : "") +
         "</PMML>\n";
}

const std::string kDoubleX = "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/>";

TEST_F(ValueTreatmentTest, ATreatmentThatDoesNotFitRefusesTheDocumentWithItsLine) {
  // A null second means one model. An empty string means a second model whose MiningField writes
  // no treatment, which is a different case.
  struct Row {
    std::string dataField;
    std::string attributes;
    const char* second;
    std::string message;
  };
  const std::string integerX = "<DataField name=\"x\" optype=\"continuous\" dataType=\"integer\"/>";
  // Among these rows, "1.5" is a number but does not fit an integer field, and asValue is refused
  // when no replacement is written. The last two show that a second model disagrees both by
  // writing 6 instead of 5 and by leaving the attribute out.
  const std::vector<Row> rows = {
      {kDoubleX, "missingValueReplacement=\"abc\"", nullptr,
       "error 100019: value \"abc\" of attribute missingValueReplacement does not fit the double "
       "field \"x\""},
      {integerX, "missingValueReplacement=\"1.5\"", nullptr,
       "error 100019: value \"1.5\" of attribute missingValueReplacement does not fit the "
       "integer field \"x\""},
      {kDoubleX, "invalidValueTreatment=\"asValue\" invalidValueReplacement=\"high\"", nullptr,
       "error 100019: value \"high\" of attribute invalidValueReplacement"},
      {kDoubleX, "outliers=\"asExtremeValues\" lowValue=\"low\"", nullptr,
       "error 100019: value \"low\" of attribute lowValue"},
      {kDoubleX, "invalidValueTreatment=\"asValue\"", nullptr,
       "error 100001: missing attribute invalidValueReplacement in MiningField x"},
      {kDoubleX, "invalidValueTreatment=\"asNull\"", nullptr,
       "error 100008: unrecognised value \"asNull\" of attribute invalidValueTreatment in "
       "MiningField x"},
      {kDoubleX, "outliers=\"clamp\"", nullptr,
       "error 100008: unrecognised value \"clamp\" of attribute outliers in MiningField x"},
      {kDoubleX, "missingValueReplacement=\"5\"", "missingValueReplacement=\"6\"",
       "error 100020: the MiningFields of field \"x\" disagree on attribute "
       "missingValueReplacement"},
      {kDoubleX, "missingValueReplacement=\"5\"", "",
       "error 100020: the MiningFields of field \"x\" disagree on attribute "
       "missingValueReplacement"},
  };
  for (const Row& row : rows) {
    const std::string document = OneFieldDocument(row.dataField, row.attributes, row.second);
    const ProcessOutcome outcome = Score(document, "x\n1\n");
    EXPECT_EQ(outcome.status, 1) << row.attributes;
    // The refusal comes before any output, so not even the header line is written.
    EXPECT_EQ(outcome.out, "") << row.attributes;
    // Searching from position 0 only makes this a prefix test, which is why a row may give just
    // the start of its message.
    EXPECT_EQ(outcome.err.rfind(row.message, 0), 0u) << outcome.err;
    // The MiningField that refuses: the second model's when they disagree.
    const std::string line = row.second != nullptr ? "11" : "7";
    EXPECT_NE(outcome.err.find("\n  where: MiningField x, line " + line + "\n"), std::string::npos)
        << outcome.err;
  }
  // A margin that is no number, in the DataField the treatments read.
  const ProcessOutcome outcome = Score(
      OneFieldDocument("<DataField name=\"x\" optype=\"continuous\" dataType=\"double\">\n"
                       "<Interval closure=\"openOpen\" leftMargin=\"low\"/></DataField>",
                       "invalidValueTreatment=\"asMissing\""),
      "x\n1\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err.rfind("error 100003: \"low\" is not a finite decimal number", 0), 0u)
      << outcome.err;
  EXPECT_NE(outcome.err.find("\n  where: Interval of DataField x, line 4\n"), std::string::npos)
      << outcome.err;
}

TEST_F(ValueTreatmentTest, ModelsThatAgreeShareTheTreatment) {
  const std::string document = OneFieldDocument(kDoubleX, "missingValueReplacement=\"5\"",
                                                "missingValueReplacement=\"5\"");
  // The empty line is a case whose only cell is empty. It is missing, becomes 5 and fires gt3 in
  // both models, hence "gt3;gt3". The output repeats the cell as it was read, empty, and not the
  // replacement.
  const ProcessOutcome outcome = Score(document, "x\n\n1\n");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "x,prediction,confidence,rule_ids\n,yes,1,gt3;gt3\n1,no,1,\n");
}

TEST_F(ValueTreatmentTest, AMiningSchemaInsideAnExtensionIsNotRead) {
  std::string document = OneFieldDocument(kDoubleX, "missingValueReplacement=\"5\"");
  const std::string copy =
      "<Extension name=\"copy\"><MiningSchema><MiningField name=\"x\" "
      "missingValueReplacement=\"abc\"/></MiningSchema></Extension>";
  // The copy goes in front of the model's own schema, so a search for the first MiningSchema
  // anywhere below the model would meet it. Its "abc" does not fit a double field and would refuse
  // the document if it were read.
  document.insert(document.find("<MiningSchema>"), copy);
  const ProcessOutcome outcome = Score(document, "x\n\n");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "x,prediction,confidence,rule_ids\n,yes,1,gt3\n");
}

TEST_F(ValueTreatmentTest, ATextKeptAsWrittenStillStopsTheRunUnlessInvalidAsMissing) {
  // asIs keeps "abc" as written, so the rule for a text that is no number
  // holds; --invalid-as-missing makes it missing, and the replacement
  // applies. With asMissing the treatment decides without the option.
  const std::string asIs = OneFieldDocument(
      kDoubleX, "invalidValueTreatment=\"asIs\" missingValueReplacement=\"5\"");
  // Status 3 marks a value in the cases that stops the run, as opposed to status 1 for a refused
  // document.
  ProcessOutcome outcome = Score(asIs, "x\n1\nabc\n");
  EXPECT_EQ(outcome.status, 3);
  EXPECT_NE(outcome.err.find("\"abc\" in numeric field \"x\" is not a number"), std::string::npos)
      << outcome.err;
  outcome = Score(asIs, "x\n1\nabc\n", {"--invalid-as-missing"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // "abc" becomes missing, then 5, and 5 is above 3, so gt3 fires. The cell itself is still
  // written out as "abc".
  EXPECT_EQ(outcome.out, "x,prediction,confidence,rule_ids\n1,no,0.5,\nabc,yes,1,gt3\n");

  const std::string asMissing = OneFieldDocument(
      kDoubleX, "invalidValueTreatment=\"asMissing\" missingValueReplacement=\"5\"");
  // The column "other" is not in the document and is passed through. On output the quotes stay
  // only where the comma needs them: "b,c" keeps them and abc does not.
  outcome = Score(asMissing, "x,other\n1,a\n\"abc\",\"b,c\"\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "x,other,prediction,confidence,rule_ids\n1,a,no,0.5,\nabc,\"b,c\",yes,1,gt3\n");
}

TEST(FieldClassification, EveryFieldClassifiesItsValuesWithOrWithoutATreatment) {
  const std::string document = testing_support::PmmlDocument(
      "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\">"
      "<Interval closure=\"closedOpen\" leftMargin=\"0\" rightMargin=\"10\"/>"
      "<Value value=\"-1\" property=\"missing\"/><Value value=\"5\" property=\"invalid\"/>"
      "</DataField>"
      "<DataField name=\"c\" optype=\"categorical\" dataType=\"string\">"
      "<Value value=\"a\"/><Value value=\"?\" property=\"missing\"/></DataField>"
      "<DataField name=\"y\" optype=\"categorical\" dataType=\"string\"><Value value=\"t\"/>"
      "</DataField>",
      "<RuleSetModel functionName=\"classification\"><MiningSchema>"
      "<MiningField name=\"x\"/>"
      "<MiningField name=\"c\" invalidValueTreatment=\"returnInvalid\"/>"
      "<MiningField name=\"y\" usageType=\"predicted\"/></MiningSchema>"
      "<RuleSet defaultScore=\"t\"><RuleSelectionMethod criterion=\"firstHit\"/>"
      "<SimpleRule score=\"t\"><SimplePredicate field=\"c\" operator=\"equal\" value=\"a\"/>"
      "</SimpleRule></RuleSet></RuleSetModel>");
  const std::unique_ptr<KVZantor_931::RuleSetModel> model = testing_support::Translate(document);
  ASSERT_NE(model, nullptr);
  const std::unique_ptr<KVZantor_931::XmlDocument> parsed = testing_support::ParsePmml(document);
  // The treatments take both the parsed tree and the translated model's dictionary, and Get(0) and
  // Get(1) below are x and c, in the order the document declares them.
  const ValueTreatments treatments =
      ValueTreatments::Read(parsed->GetDocument(), model->GetDictionary());
  ASSERT_EQ(treatments.GetFieldCount(), 3u);
  const FieldTreatment& x = *treatments.Get(0);
  const FieldTreatment& c = *treatments.Get(1);
  // Neither writes a treatment that changes a value: they are filled as
  // before, and c's returnInvalid is only recorded.
  EXPECT_FALSE(x.Active());
  EXPECT_FALSE(c.Active());
  // Get returns the field's treatment even when it changes nothing, while GetActive gives null for
  // such a field.
  EXPECT_EQ(treatments.GetActive(1), nullptr);
  EXPECT_FALSE(x.ReturnsInvalid());
  EXPECT_TRUE(c.ReturnsInvalid());
  struct Row {
    const FieldTreatment* field;
    const char* cell;
    ValueClass expected;
  };
  // The interval is closed at 0 and open at 10, so 0 is valid and 10 is not. A declared property
  // outranks the interval: 5 lies inside it but is invalid, and -1 lies outside it but is missing.
  // For c, "b" is invalid because it is not a declared value.
  const std::vector<Row> rows = {
      {&x, "0", ValueClass::kValid},     {&x, "9.5", ValueClass::kValid},
      {&x, "10", ValueClass::kInvalid},  {&x, "-0.5", ValueClass::kInvalid},
      {&x, "5", ValueClass::kInvalid},   {&x, "-1", ValueClass::kMissing},
      {&x, "", ValueClass::kMissing},    {&x, "abc", ValueClass::kInvalid},
      {&c, "a", ValueClass::kValid},     {&c, "b", ValueClass::kInvalid},
      {&c, "?", ValueClass::kMissing},   {&c, "", ValueClass::kMissing},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.field->ClassifyText(row.cell), row.expected) << row.cell;
  }
  // A number that is NaN counts as missing, whereas the text "abc" above counts as invalid.
  EXPECT_EQ(x.ClassifyNumber(std::nan("")), ValueClass::kMissing);
  EXPECT_EQ(x.ClassifyNumber(3.0), ValueClass::kValid);
}

}  // namespace
