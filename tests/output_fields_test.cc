// ruleset-score --output-fields end to end: the document's OutputFields
// after the result columns, in CSV and JSON lines, with the deciding rule
// and the confidences of each selection method worked out by hand from the
// rules' weights and confidences, the vote of several models, and the
// features a rule set does not define.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/file_text.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::ProcessOptions;
using testing_support::ProcessOutcome;
using testing_support::RunProcess;
using testing_support::WriteFile;

// The path comes from a macro that has to be a string literal set at compile time. The tests start
// that program as a separate process, so they check its exit status and its two output streams.
const std::string kProgram = RULESET_SCORE_PATH;

// Target t with categories a (display "Alpha" from Targets, which wins
// over the DataField's), b (display "Beta" from the DataField) and c (none).
// Rules on x, each with its own weight and confidence:
//   R1 x > 0 -> a (weight 0.25, confidence 0.6)
//   R2 x > 1 -> b (weight 0.5,  confidence 0.7)
//   R3 x > 2 -> a (weight 0.375, confidence 0.8)
// default c with confidence 0.1. `outputFields` is the Output's content.
std::string Document(const std::string& criterion, const std::string& outputFields) {
  // Both arguments are pasted into the XML as they stand: outputFields must be well-formed markup
  // and criterion a bare attribute value. The weights make the methods part ways at x = 3, where
  // all three rules fire: weightedMax takes b, as 0.5 is the greatest single weight, while
  // weightedSum takes a, as 0.25 + 0.375 = 0.625 is above 0.5.
  return R"(<?xml version="1.0"?>
<PMML version="4.4" xmlns="http://www.dmg.org/PMML-4_4"><Header/>
<DataDictionary>
<DataField name="x" optype="continuous" dataType="double"/>
<DataField name="t" optype="categorical" dataType="string">
<Value value="a" displayValue="alpha-dd"/><Value value="b" displayValue="Beta"/><Value value="c"/></DataField>
</DataDictionary>
<RuleSetModel functionName="classification">
<MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<Output>)" + outputFields +
         R"(</Output>
<Targets><Target field="t"><TargetValue value="a" displayValue="Alpha"/></Target></Targets>
<RuleSet defaultScore="c" defaultConfidence="0.1">
<RuleSelectionMethod criterion=")" +
         criterion + R"("/>
<SimpleRule id="R1" score="a" weight="0.25" confidence="0.6"><SimplePredicate field="x" operator="greaterThan" value="0"/></SimpleRule>
<SimpleRule id="R2" score="b" weight="0.5" confidence="0.7"><SimplePredicate field="x" operator="greaterThan" value="1"/></SimpleRule>
<SimpleRule id="R3" score="a" weight="0.375" confidence="0.8"><SimplePredicate field="x" operator="greaterThan" value="2"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>
)";
}

// The order here is the order of the columns in the output, so the CSV header expected in the
// firstHit test follows it. The field hidden has isFinalResult false and must leave no column;
// standing before why, it would shift that column if it were written.
const std::string kCommonFields = R"(
<OutputField name="p" feature="predictedValue"/>
<OutputField name="shown" feature="predictedDisplayValue"/>
<OutputField name="rule" feature="entityId"/>
<OutputField name="conf" feature="confidence"/>
<OutputField name="hidden" feature="predictedValue" isFinalResult="false"/>
<OutputField name="why" feature="warning"/>)";
// Kept apart from the common fields because a single model under firstHit refuses the confidence
// of one named category; the refusal test shows the message. Only the test of the weighted methods
// adds this block.
const std::string kCategoryFields = R"(
<OutputField name="conf_a" feature="confidence" value="a"/>
<OutputField name="conf_b" feature="confidence" value="b"/>
<OutputField name="conf_c" feature="confidence" value="c"/>)";

// SetUp writes the default cases.csv, Run writes model.pmml beside it, and the program is started
// inside that directory. A test that needs other input overwrites cases.csv after SetUp, and the
// next test's SetUp writes it anew.
class OutputFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = testing_support::MakeScratchDirectory("output_fields_test");
    // An empty path must stop here: m_dir / "cases.csv" would then be a bare file name and the
    // write would land in the current directory. A fatal failure in SetUp also keeps the test body
    // from running.
    ASSERT_FALSE(m_dir.empty());
    // The five rows fire R1; R1 and R2; all three rules; nothing; nothing. The last row is an
    // empty line, which in a file of one column is a case with no x. Tests that index their
    // expected rows rely on this order and number.
    WriteFile(m_dir / "cases.csv", "x\n0.5\n1.5\n3\n-1\n\n");
  }
  // GoogleTest calls this after a failed test too, so the model and the input are gone afterwards;
  // the failure text, with the program's error output, is what is left to work from.
  void TearDown() override { fs::remove_all(m_dir); }

  // Writes the document afresh on each call, so a test can score several documents, or one
  // document with several option lists. The options are put ahead of the two file names.
  ProcessOutcome Run(const std::string& document, std::vector<std::string> args) const {
    WriteFile(m_dir / "model.pmml", document);
    std::vector<std::string> command = {kProgram};
    command.insert(command.end(), args.begin(), args.end());
    command.push_back("model.pmml");
    command.push_back("cases.csv");
    ProcessOptions options;
    // The file names on the command line are relative, so they are found because the process
    // starts in this directory.
    options.workingDirectory = m_dir.string();
    return RunProcess(command, options);
  }

  // The JSON lines of a run with --output-fields, one object per case.
  std::vector<json> ScoreJson(const std::string& document) const {
    // JSON lines have no header row, so the vector holds one entry per case and index i is row i
    // of cases.csv.
    const ProcessOutcome outcome = Run(document, {"--output-fields", "--format", "jsonl"});
    // EXPECT rather than ASSERT, as ASSERT can be used only in functions that return void. After a
    // failed run without output, the callers' checks on the number of lines stop the test.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::vector<json> lines;
    std::istringstream in(outcome.out);
    // json::parse throws on a line that is not valid JSON, which GoogleTest reports as a failure
    // of the calling test.
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
  }

  fs::path m_dir;
};

// One case under one selection method; null where nothing is expected.
struct Expected {
  const char* prediction;
  const char* display;
  // Null means that no rule fired; the test then expects both a null entityId and the warning
  // about the default score.
  const char* rule;
  // A category without evidence is expected as the number 0, not as null: reading a null with
  // get<double>() would throw.
  double confA, confB, confC;
};

// One run per method scores all five cases. Besides the hand-worked values the test ties the
// output fields to the result columns of the same line: p must equal prediction and conf must
// equal confidence.
TEST_F(OutputFieldsTest, WeightedMethodsGiveTheDecidingRuleAndEachCategorysConfidence) {
  struct Method {
    const char* criterion;
    // Taken by index, so the rows must stay in the order of cases.csv.
    std::vector<Expected> cases;  // x = 0.5, 1.5, 3, -1, missing
  };
  // Worked for x = 3, where weights 0.25, 0.5 and 0.375 all fire. weightedMax: R2 decides for b,
  // and a's confidence is 0.8 from R3, since 0.375 is above R1's 0.25. weightedSum: a has 0.625
  // and b 0.5, each divided by 3 fired rules, so a wins with about 0.208. Where no rule fires, c
  // has the default confidence 0.1 while a and b have 0.
  const Method methods[] = {
      // The rule of the greatest weight decides; a category's confidence is
      // that of its heaviest fired rule.
      {"weightedMax",
       {{"a", "Alpha", "R1", 0.6, 0, 0},
        {"b", "Beta", "R2", 0.6, 0.7, 0},
        {"b", "Beta", "R2", 0.8, 0.7, 0},
        {"c", "c", nullptr, 0, 0, 0.1},
        {"c", "c", nullptr, 0, 0, 0.1}}},
      // The category of the greatest sum wins, its heaviest fired rule
      // (R3, not the first fired R1 nor the heaviest overall R2) decides; a
      // category's confidence is its sum over the number of fired rules.
      {"weightedSum",
       {{"a", "Alpha", "R1", 0.25, 0, 0},
        {"b", "Beta", "R2", 0.25 / 2, 0.5 / 2, 0},
        {"a", "Alpha", "R3", 0.625 / 3, 0.5 / 3, 0},
        {"c", "c", nullptr, 0, 0, 0.1},
        {"c", "c", nullptr, 0, 0, 0.1}}},
  };
  for (const Method& method : methods) {
    SCOPED_TRACE(method.criterion);
    const std::vector<json> lines =
        ScoreJson(Document(method.criterion, kCommonFields + kCategoryFields));
    // Must be fatal, since the loop below indexes method.cases with the number of a line.
    ASSERT_EQ(lines.size(), method.cases.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE("case " + std::to_string(i + 1));
      // As line is const, operator[] cannot add an absent key; each name read below has to be in
      // the document's Output or among the result columns.
      const json& line = lines[i];
      const Expected& want = method.cases[i];
      EXPECT_EQ(line["p"], want.prediction);
      EXPECT_EQ(line["p"], line["prediction"]);
      EXPECT_EQ(line["shown"], want.display);
      // json() is null, the value of entityId when the default score was given; a null const char*
      // could not be turned into a JSON string.
      EXPECT_EQ(line["rule"], want.rule == nullptr ? json() : json(want.rule));
      // Compared exactly, since both numbers stand for the same value in the same line; the
      // hand-worked ones below are compared within a few units in the last place.
      EXPECT_EQ(line["conf"], line["confidence"]);
      EXPECT_DOUBLE_EQ(line["conf_a"].get<double>(), want.confA);
      EXPECT_DOUBLE_EQ(line["conf_b"].get<double>(), want.confB);
      EXPECT_DOUBLE_EQ(line["conf_c"].get<double>(), want.confC);
      EXPECT_EQ(line["why"], want.rule == nullptr ? json("no rule fired: the default score")
                                                  : json());
      // The key must be absent altogether; a null value would still count as contained.
      EXPECT_FALSE(line.contains("hidden"));
    }
  }
}

// R1 is first in the document and holds for any x above 0, so the first three rows give the same
// result although R2 and R3 hold for some of them too. rule_ids lists R1 alone for the same
// reason.
TEST_F(OutputFieldsTest, FirstHitGivesTheFirstFiredRuleInCsv) {
  // The extra name holds a comma, so its header cell must be quoted. It asks for the same feature
  // as rule, so its column must show R1 or be empty in step with it.
  const ProcessOutcome outcome = Run(
      Document("firstHit", kCommonFields + R"(<OutputField name="a, quoted" feature="entityId"/>)"),
      {"--output-fields"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // On the default rows rule_ids is empty, p and shown are both c because c has no display value,
  // rule is empty, and the last cell is empty too, which leaves the trailing comma. The missing x
  // of the last row is written back as an empty first cell.
  EXPECT_EQ(outcome.out,
            "x,prediction,confidence,rule_ids,p,shown,rule,conf,why,\"a, quoted\"\n"
            "0.5,a,0.6,R1,a,Alpha,R1,0.6,,R1\n"
            "1.5,a,0.6,R1,a,Alpha,R1,0.6,,R1\n"
            "3,a,0.6,R1,a,Alpha,R1,0.6,,R1\n"
            "-1,c,0.1,,c,c,,0.1,no rule fired: the default score,\n"
            ",c,0.1,,c,c,,0.1,no rule fired: the default score,\n");
}

TEST_F(OutputFieldsTest, SeveralModelsVoteAndTheFirstModelOfTheWinnerDecides) {
  // Model A fires R1 (a, 0.6) for x > 0; model B fires S1 (b, 0.9) for
  // x > 1, else its default a (0.2). Only the first model's Output counts.
  const std::string document = R"(<?xml version="1.0"?>
<PMML version="4.4" xmlns="http://www.dmg.org/PMML-4_4"><Header/>
<DataDictionary><DataField name="x" optype="continuous" dataType="double"/>
<DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField></DataDictionary>
<RuleSetModel functionName="classification">
<MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<Output><OutputField name="rule" feature="entityId"/><OutputField name="conf_a" feature="confidence" value="a"/>
<OutputField name="why" feature="warning"/></Output>
<RuleSet defaultScore="b" defaultConfidence="0.3"><RuleSelectionMethod criterion="firstHit"/>
<SimpleRule id="R1" score="a" confidence="0.6"><SimplePredicate field="x" operator="greaterThan" value="0"/></SimpleRule>
</RuleSet></RuleSetModel>
<RuleSetModel functionName="classification">
<MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<Output><OutputField name="ignored" feature="predictedValue"/></Output>
<RuleSet defaultScore="a" defaultConfidence="0.2"><RuleSelectionMethod criterion="firstHit"/>
<SimpleRule id="S1" score="b" confidence="0.9"><SimplePredicate field="x" operator="greaterThan" value="1"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>
)";
  const std::vector<json> lines = ScoreJson(document);
  // Must be fatal, as the table of cases below has exactly five entries.
  ASSERT_EQ(lines.size(), 5u);
  struct Case {
    const char* prediction;
    // Held as json so that nullptr in the table becomes a JSON null and compares directly with the
    // output.
    json rule;
    double confA;
    json warning;
  };
  // For x = 0.5, a has 0.6 + 0.2 = 0.8 of 0.8, so 1. For x = 1.5 and 3, a has 0.6 of 1.5, so 0.4.
  // For x = -1 or missing, a has 0.2 of 0.5, again 0.4, while b wins with model A's default 0.3.
  const Case cases[] = {
      {"a", "R1", 1.0, nullptr},         // a 0.6 + a 0.2
      {"b", "S1", 0.6 / 1.5, nullptr},   // a 0.6, b 0.9: B's rule decides
      {"b", "S1", 0.6 / 1.5, nullptr},
      {"b", nullptr, 0.2 / 0.5, "no rule fired: the default score"},  // b 0.3, a 0.2
      {"b", nullptr, 0.2 / 0.5, "no rule fired: the default score"},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i + 1));
    EXPECT_EQ(lines[i]["prediction"], cases[i].prediction);
    EXPECT_EQ(lines[i]["rule"], cases[i].rule);
    EXPECT_DOUBLE_EQ(lines[i]["conf_a"].get<double>(), cases[i].confA);
    EXPECT_EQ(lines[i]["why"], cases[i].warning);
    // The name ignored stands in the second model's Output; finding it would mean that the Outputs
    // of both models were written.
    EXPECT_FALSE(lines[i].contains("ignored"));
  }
}

TEST_F(OutputFieldsTest, UnderAVoteThePredictedCategorysConfidenceIsTheResults) {
  // Model B sums weights, one of them below zero: S1 alone (x > 0) leaves
  // no sum above zero, so B chooses its first category with the value of
  // that sum, as the vote counts it.
  const std::string document = R"(<?xml version="1.0"?>
<PMML version="4.4" xmlns="http://www.dmg.org/PMML-4_4"><Header/>
<DataDictionary><DataField name="x" optype="continuous" dataType="double"/>
<DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField></DataDictionary>
<RuleSetModel functionName="classification">
<MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<Output><OutputField name="conf_a" feature="confidence" value="a"/>
<OutputField name="conf_b" feature="confidence" value="b"/></Output>
<RuleSet defaultScore="b" defaultConfidence="0.5"><RuleSelectionMethod criterion="firstHit"/>
<SimpleRule id="R1" score="a" confidence="0.75"><SimplePredicate field="x" operator="greaterThan" value="2"/></SimpleRule>
</RuleSet></RuleSetModel>
<RuleSetModel functionName="classification">
<MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<RuleSet defaultScore="a" defaultConfidence="0.25"><RuleSelectionMethod criterion="weightedSum"/>
<SimpleRule id="S1" score="a" weight="-0.5" confidence="0.6"><SimplePredicate field="x" operator="greaterThan" value="0"/></SimpleRule>
<SimpleRule id="S2" score="b" weight="0.5" confidence="0.7"><SimplePredicate field="x" operator="greaterThan" value="1"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>
)";
  const std::vector<json> lines = ScoreJson(document);
  // Guards against an empty result, with which the loop below would check nothing.
  ASSERT_EQ(lines.size(), 5u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i + 1));
    const json& line = lines[i];
    // The field to read follows from the prediction itself, so the check needs no table of
    // expected categories. The lookup needs the prediction to be a string and both conf_a and
    // conf_b to be in the Output.
    const std::string field = "conf_" + line["prediction"].get<std::string>();
    EXPECT_DOUBLE_EQ(line[field].get<double>(), line["confidence"].get<double>());
  }
}

// Each document adds to the common fields one field that cannot be given, and is run twice: with
// the option it must stop with a message naming that field, and without the option the Output must
// have no effect.
TEST_F(OutputFieldsTest, AFieldThatCannotBeGivenIsRefusedByNameOnlyWithTheOption) {
  // Scored without the option, every document gives the output of the
  // same document without an Output.
  const ProcessOutcome plain = Run(Document("weightedSum", ""), {});
  // The baseline uses weightedSum with an empty Output, so it can be compared only with cases of
  // that criterion.
  ASSERT_EQ(plain.status, 0) << plain.err;
  struct Case {
    const char* criterion;
    // XML markup. In two cases it holds a second field: later, declared after the field that
    // refers to it, and e, which has an expression.
    std::string field;
    const char* message;
  };
  // The messages are looked up with find, so they may be parts of the program's text but must
  // match its wording letter for letter. Value b is a real category, accepted under the weighted
  // methods and refused here for firstHit, while z is no category at all. The field up shows that
  // an expression cannot read a field declared after it.
  const Case cases[] = {
      {"weightedSum", R"(<OutputField name="pr" feature="probability" value="a"/>)",
       "output field \"pr\": feature \"probability\" is not defined for a rule-set model"},
      {"weightedSum", R"(<OutputField name="res" feature="residual"/>)",
       "output field \"res\": feature \"residual\" is not defined"},
      {"weightedSum", R"(<OutputField name="rv" feature="ruleValue" ruleFeature="confidence"/>)",
       "output field \"rv\": feature \"ruleValue\" is not defined"},
      {"weightedSum", R"(<OutputField name="odd" feature="oddity"/>)",
       "output field \"odd\": unknown feature \"oddity\""},
      {"weightedSum", R"(<OutputField name="second" feature="predictedValue" rank="2"/>)",
       "output field \"second\": rank 2"},
      {"weightedSum", R"(<OutputField name="cz" feature="confidence" value="z"/>)",
       "output field \"cz\": value \"z\" names no category"},
      {"weightedSum", R"(<OutputField name="prediction" feature="predictedValue"/>)",
       "output field \"prediction\": the name is that of a result column"},
      {"firstHit", R"(<OutputField name="cb" feature="confidence" value="b"/>)",
       "output field \"cb\": the confidence of one category is not given under firstHit"},
      {"weightedSum", R"(<OutputField name="tv" feature="transformedValue"/>)",
       "output field \"tv\": feature \"transformedValue\" needs an expression, and none is given"},
      {"weightedSum",
       R"(<OutputField name="fn" feature="decision"><Apply function="frobnicate"/></OutputField>)",
       "output field \"fn\": error 100022: function \"frobnicate\" is not known; where: Apply"},
      {"weightedSum",
       R"(<OutputField name="up" feature="transformedValue"><FieldRef field="later"/></OutputField>
<OutputField name="later" feature="predictedValue"/>)",
       "output field \"up\": error 100004: unknown field \"later\""},
      {"weightedSum", R"(<OutputField name="x" feature="predictedValue"/>
<OutputField name="e" feature="transformedValue"><Constant>1</Constant></OutputField>)",
       "output field \"x\": the name is that of a field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string document = Document(c.criterion, kCommonFields + c.field);
    const ProcessOutcome refused = Run(document, {"--output-fields"});
    EXPECT_EQ(refused.status, 1);
    // Nothing may reach standard output, not even the header: the refusal has to come before the
    // first row is written.
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    const ProcessOutcome ignored = Run(document, {});
    EXPECT_EQ(ignored.status, 0) << ignored.err;
    // criterion is a const char*, so it is made a string to compare the text and not the address.
    // The firstHit case is left out as its predictions differ from the baseline: x = 1.5 gives a
    // there and b under weightedSum.
    if (std::string(c.criterion) == "weightedSum") {
      EXPECT_EQ(ignored.out, plain.out);
    }
  }
}

TEST_F(OutputFieldsTest, ExpressionsReadFieldsDerivedFieldsAndEarlierOutputFields) {
  // x2 is a derived field; p is computed but not written; every
  // expression reads what is before it.
  std::string document = Document("firstHit", R"(
<OutputField name="p" feature="predictedValue" isFinalResult="false"/>
<OutputField name="c" feature="confidence"/>
<OutputField name="label" feature="transformedValue" dataType="string">
<Apply function="concat"><FieldRef field="p"/><Constant>:</Constant><FieldRef field="x"/></Apply></OutputField>
<OutputField name="sum" feature="transformedValue" dataType="double">
<Apply function="+"><FieldRef field="x2"/><FieldRef field="c"/></Apply></OutputField>
<OutputField name="act" feature="decision" dataType="string">
<Apply function="if"><Apply function="greaterThan"><FieldRef field="c"/><Constant>0.5</Constant></Apply>
<Constant>go</Constant><Constant>stop</Constant></Apply></OutputField>
<OutputField name="known" feature="transformedValue" dataType="boolean">
<Apply function="isNotMissing"><FieldRef field="x"/></Apply></OutputField>)");
  // Length 0 makes this an insertion. The dictionary has to stand before the model, so it goes in
  // front of the first opening RuleSetModel tag; were the text not found, replace would throw.
  document.replace(document.find("<RuleSetModel"), 0, R"(<TransformationDictionary>
<DerivedField name="x2" optype="continuous" dataType="double">
<Apply function="*"><FieldRef field="x"/><Constant>2</Constant></Apply></DerivedField>
</TransformationDictionary>
)");
  // For x = 0.5, x2 is 1 and c is 0.6, so sum is 1.6, and act is go as 0.6 is above 0.5. For x =
  // -1, x2 is -2 and c is the default 0.1, so sum is -1.9 and act is stop. A missing x empties
  // label as well as sum, while act needs only c, and known turns false.
  const ProcessOutcome outcome = Run(document, {"--output-fields"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // A missing x leaves sum missing: + of a missing value is missing.
  EXPECT_EQ(outcome.out,
            "x,prediction,confidence,rule_ids,c,label,sum,act,known\n"
            "0.5,a,0.6,R1,0.6,a:0.5,1.6,go,true\n"
            "1.5,a,0.6,R1,0.6,a:1.5,3.6,go,true\n"
            "3,a,0.6,R1,0.6,a:3,6.6,go,true\n"
            "-1,c,0.1,,0.1,c:-1,-1.9,stop,true\n"
            ",c,0.1,,0.1,,,stop,false\n");

  // Workers that share the model each keep their own working space: with
  // blocks of many rows spread over three workers the output is the same.
  const std::size_t headerEnd = outcome.out.find('\n') + 1;
  // Everything after the header line. As a row's output depends on that row alone, repeating the
  // body gives the expected text for the repeated input.
  const std::string body = outcome.out.substr(headerEnd);
  std::string many = "x\n";
  std::string expected = outcome.out.substr(0, headerEnd);
  // 6,000 rounds of five rows make 30,000 cases for the three workers.
  for (int i = 0; i < 6000; ++i) {
    many += "0.5\n1.5\n3\n-1\n\n";
    expected += body;
  }
  // Replaces the file from SetUp; the next Run reads it under the same name and writes the same
  // model again.
  WriteFile(m_dir / "cases.csv", many);
  const ProcessOutcome threaded = Run(document, {"--output-fields", "--threads", "3"});
  ASSERT_EQ(threaded.status, 0) << threaded.err;
  // Rows have to come out in input order whichever worker finishes first. EXPECT_TRUE keeps a
  // mismatch from printing two texts of 30,001 lines.
  EXPECT_TRUE(threaded.out == expected);
}

TEST_F(OutputFieldsTest, AnInvalidResultUnderTheStandardsReadingHasNoOutputFieldValues) {
  // x = "abc" makes the result invalid; without defaultConfidence the
  // default has no confidence under the standard's reading.
  const std::string document = R"(<?xml version="1.0"?>
<PMML version="4.4" xmlns="http://www.dmg.org/PMML-4_4"><Header/>
<DataDictionary><DataField name="x" optype="continuous" dataType="double"/>
<DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField></DataDictionary>
<RuleSetModel functionName="classification">
<MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<Output><OutputField name="p" feature="predictedValue"/><OutputField name="c" feature="confidence"/>
<OutputField name="e" feature="transformedValue" dataType="double">
<Apply function="*"><FieldRef field="x"/><Constant>10</Constant></Apply></OutputField></Output>
<RuleSet defaultScore="b"><RuleSelectionMethod criterion="firstHit"/>
<SimpleRule id="R1" score="a" weight="1" confidence="0.6"><SimplePredicate field="x" operator="greaterThan" value="0"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>
)";
  // One row for each outcome: a fired rule, a value that is no number, and the default score.
  WriteFile(m_dir / "cases.csv", "x\n0.5\nabc\n-1\n");
  const ProcessOutcome csv = Run(document, {"--pmml-standard", "--output-fields"});
  // The invalid column follows the output fields and names the field at fault, x. An invalid row
  // has -1 in the confidence column but empty p, c and e. In the last row the default has no
  // confidence, so c is empty again, while p is b and e is still computed as -1 * 10 = -10.
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "x,prediction,confidence,rule_ids,p,c,e,invalid\n"
            "0.5,a,0.6,R1,a,0.6,5,\n"
            "abc,,-1,,,,,x\n"
            "-1,b,-1,,b,,-10,\n");
  const ProcessOutcome jsonl =
      Run(document, {"--pmml-standard", "--output-fields", "--format", "jsonl"});
  // The same three cases in JSON: where CSV writes -1 for no confidence the line has null, and
  // invalid is null on the two rows that are valid.
  ASSERT_EQ(jsonl.status, 0) << jsonl.err;
  EXPECT_EQ(jsonl.out,
            "{\"prediction\": \"a\", \"confidence\": 0.6, \"rule_ids\": [\"R1\"], \"p\": \"a\", "
            "\"c\": 0.6, \"e\": 5, \"invalid\": null}\n"
            "{\"prediction\": null, \"confidence\": null, \"rule_ids\": [], \"p\": null, "
            "\"c\": null, \"e\": null, \"invalid\": \"x\"}\n"
            "{\"prediction\": \"b\", \"confidence\": null, \"rule_ids\": [], \"p\": \"b\", "
            "\"c\": null, \"e\": -10, \"invalid\": null}\n");
}

// Uses no fixture, since nothing is written: the model and the input are read where they lie.
TEST(OutputFieldsPeerCase, ExportedPredictionFieldMatchesTheIndependentEvaluator) {
  // RapidMiner declares prediction(Species); the independent evaluator's
  // predictions are in the column of that name.
  const fs::path folder = fs::path(PEER_CASES_DIR) / "rapidminer";
  if (!fs::is_directory(folder)) {
    // FAIL returns from the test, so the skip below is reached only when the build does not
    // require the folder.
    if (PEER_CASES_REQUIRED) FAIL() << "no peer-case folder at " << folder;
    GTEST_SKIP() << "no peer-case folder at " << folder;
  }
  const ProcessOutcome outcome =
      RunProcess({kProgram, "--output-fields", "--format", "jsonl",
                  (folder / "RuleSetIris.pmml").string(), (folder / "Iris.csv").string()});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::ifstream expected(folder / "RuleSetIris.csv");
  std::string line;
  std::getline(expected, line);
  // The loop below takes the text before the first comma, so the wanted column must be the first
  // one.
  ASSERT_EQ(line.substr(0, line.find(',')), "prediction(Species)");
  std::istringstream scored(outcome.out);
  std::size_t rows = 0;
  for (std::string got; std::getline(scored, got); ++rows) {
    // Keeps both files in step: a scored row without an expected one ends the test here.
    ASSERT_TRUE(std::getline(expected, line));
    // Cutting at the first comma needs cells without quotes. For a line without a comma find gives
    // npos and the whole line is taken.
    EXPECT_EQ(json::parse(got)["prediction(Species)"], line.substr(0, line.find(',')))
        << "row " << rows + 1;
  }
  // Without the count the loop would pass on empty output, having compared nothing.
  EXPECT_EQ(rows, 150u);
}

}  // namespace
