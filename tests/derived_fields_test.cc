// Derived fields of the transformation dictionary and of LocalTransformations
// in whole documents: rules read them like data fields, GetScore, the batch
// entry and ruleset-score compute the same values, and the document-level
// errors (cycles, unknown functions, clashing names) name what is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/batch_entry.h"
#include "model/value_scale.h"
#include "tests/support/file_text.h"
#include "tests/support/pmml_test_support.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace testing_support;

const std::string kFields =
    "<DataField name=\"age\" optype=\"continuous\" dataType=\"double\"/>\n"
    "<DataField name=\"color\" optype=\"categorical\" dataType=\"string\">"
    "<Value value=\"red\"/><Value value=\"blue\"/></DataField>\n"
    "<DataField name=\"class\" optype=\"categorical\" dataType=\"string\">"
    "<Value value=\"yes\"/><Value value=\"no\"/><Value value=\"maybe\"/></DataField>\n";

const std::string kSchema =
    "<MiningSchema><MiningField name=\"age\"/><MiningField name=\"color\"/>"
    "<MiningField name=\"class\" usageType=\"predicted\"/></MiningSchema>\n";

// tests/data/derived_fields/mixed.pmml: global fields written before the
// fields they read, local fields reading global ones and each other; its
// comment gives the definitions. cases.csv beside it holds the cases
// below, which the Python package's test scores as well.
const std::string kMixed = ReadFile(std::filesystem::path(TEST_DATA_DIR) / "derived_fields" /
                                    "mixed.pmml");

struct Expected {
  std::string age;  // empty: missing
  std::string color;
  std::string prediction;
  std::string rule;  // empty: the default decided
};

// Worked out by hand from the definitions.
const std::vector<Expected> kCases = {
    {"60", "red", "yes", "warmHigh"},      // warm-high
    {"60", "blue", "no", ""},              // cool-high
    {"5", "red", "maybe", "child"},        // warm-low, older 5
    {"30", "green", "maybe", "otherLow"},  // an undeclared colour maps to the default
    {"", "red", "no", ""},                 // age missing: older and mix missing
    {"50", "", "no", ""},                  // colour missing: tint and mix missing
};

TEST(DerivedFields, TheCaseFileHoldsTheCasesOfThisTest) {
  std::string expected = "age,color,expected,rule\n";
  for (const Expected& c : kCases) {
    expected += c.age + "," + c.color + "," + c.prediction + "," + c.rule + "\n";
  }
  EXPECT_EQ(ReadFile(std::filesystem::path(TEST_DATA_DIR) / "derived_fields" / "cases.csv"),
            expected);
}

TEST(DerivedFields, GlobalAndLocalFieldsBuiltOnEachOtherScoreThroughGetScore) {
  std::unique_ptr<RuleSetModel> model = Translate(kMixed);
  ASSERT_NE(model, nullptr);
  CaseScorer scorer(*model);
  for (const Expected& c : kCases) {
    std::map<std::string, std::string> fields;
    if (!c.age.empty()) fields["age"] = c.age;
    if (!c.color.empty()) fields["color"] = c.color;
    const Scored scored = scorer.Score(fields);
    EXPECT_EQ(scored.prediction.value_or("<none>"), c.prediction) << c.age << "," << c.color;
    EXPECT_EQ(scored.ruleIds, c.rule.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{c.rule})
        << c.age << "," << c.color;
  }
}

TEST(DerivedFields, SplitVariablesAndTheDisplayNameDerivedFields) {
  std::unique_ptr<RuleSetModel> model = Translate(kMixed);
  ASSERT_NE(model, nullptr);
  std::ostringstream display;
  model->Display(display);
  // A categorical derived field splits by its values, a continuous one by
  // its range, as data fields do.
  EXPECT_NE(display.str().find("DiscreteSplit mix: {warm-high@0}"), std::string::npos)
      << display.str();
  EXPECT_NE(display.str().find("ScaleSplit older: (-inf, 10)@0"), std::string::npos)
      << display.str();
}

TEST(DerivedFields, TheBatchEntryComputesTheSameValues) {
  std::unique_ptr<RuleSetModel> model = Translate(kMixed);
  ASSERT_NE(model, nullptr);
  const RuleSetBatchEntry* entry = GiveMyBatchEntry();
  ASSERT_TRUE(entry->prepare(model.get()));
  // One value per predictor on the model's scale, as a front end fills
  // them: the data fields' values, the derived fields' missing.
  const std::vector<const ScoreDictVar*>& vars = model->GetPredictorVars();
  const std::size_t width = vars.size();
  std::vector<double> rows;
  for (const Expected& c : kCases) {
    for (const ScoreDictVar* var : vars) {
      double value = var->IsStringStorage() ? kMissingStringCode : NumericValue::GetSysmisValue();
      if (var->GetName() == "age" && !c.age.empty()) value = std::stod(c.age);
      if (var->GetName() == "color" && !c.color.empty()) {
        value = var->GetValueEncoder()->Encode(c.color);
      }
      rows.push_back(value);
    }
  }
  RuleSetBatch* batch = entry->newBatch();
  ASSERT_TRUE(entry->scoreRows(model.get(), rows.data(), width, width, kCases.size(), batch));
  for (std::size_t i = 0; i < kCases.size(); ++i) {
    const int position = entry->positions(batch)[i];
    ASSERT_GE(position, 0);
    EXPECT_EQ(model->GetCategoryValues()[static_cast<std::size_t>(position)]->GetString(),
              kCases[i].prediction)
        << "case " << i;
    const std::uint32_t fired = entry->firedOffsets(batch)[i + 1] - entry->firedOffsets(batch)[i];
    EXPECT_EQ(fired, kCases[i].rule.empty() ? 0u : 1u) << "case " << i;
  }
  entry->deleteBatch(batch);
}

TEST(DerivedFields, RuleSetScoreWritesTheSameResults) {
  const std::filesystem::path dir = MakeScratchDirectory("derived_fields_test");
  ASSERT_FALSE(dir.empty());
  WriteFile(dir / "model.pmml", kMixed);
  std::string input = "age,color\n";
  std::string expected = "age,color,prediction,confidence,rule_ids\n";
  for (const Expected& c : kCases) {
    input += c.age + "," + c.color + "\n";
    expected += c.age + "," + c.color + "," + c.prediction + ",0," + c.rule + "\n";
  }
  WriteFile(dir / "in.csv", input);
  const ProcessOutcome outcome = RunProcess(
      {RULESET_SCORE_PATH, (dir / "model.pmml").string(), (dir / "in.csv").string()});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, expected);
  std::filesystem::remove_all(dir);
}

// Number fields only, so the model computes them on numbers
// (DerivedPredictors::ChooseEvaluation): shade = colour red 1, blue 2,
// any other 0, missing 9 (MapValues over a string field); half = age / 2;
// inverse = 100 / age, invalid at 0 and so missing for the rules; age -1
// is declared missing.
const std::string kNumbers =
    "<?xml version=\"1.0\"?>\n<PMML version=\"4.4\" xmlns=\"http://www.dmg.org/PMML-4_4\">"
    "<Header/><DataDictionary>"
    "<DataField name=\"age\" optype=\"continuous\" dataType=\"double\">"
    "<Value value=\"-1\" property=\"missing\"/></DataField>"
    "<DataField name=\"color\" optype=\"categorical\" dataType=\"string\">"
    "<Value value=\"red\"/><Value value=\"blue\"/></DataField>"
    "<DataField name=\"class\" optype=\"categorical\" dataType=\"string\">"
    "<Value value=\"yes\"/><Value value=\"no\"/><Value value=\"maybe\"/></DataField>"
    "</DataDictionary><TransformationDictionary>"
    "<DerivedField name=\"shade\" optype=\"continuous\" dataType=\"double\">"
    "<MapValues outputColumn=\"out\" dataType=\"double\" defaultValue=\"0\" "
    "mapMissingTo=\"9\"><FieldColumnPair field=\"color\" column=\"in\"/><InlineTable>"
    "<row><in>red</in><out>1</out></row><row><in>blue</in><out>2</out></row>"
    "</InlineTable></MapValues></DerivedField>"
    "<DerivedField name=\"half\" optype=\"continuous\" dataType=\"double\">"
    "<Apply function=\"/\"><FieldRef field=\"age\"/><Constant dataType=\"double\">2"
    "</Constant></Apply></DerivedField>"
    "<DerivedField name=\"inverse\" optype=\"continuous\" dataType=\"double\">"
    "<Apply function=\"/\"><Constant dataType=\"double\">100</Constant>"
    "<FieldRef field=\"age\"/></Apply></DerivedField>"
    "</TransformationDictionary>"
    "<RuleSetModel functionName=\"classification\" algorithmName=\"RuleSet\">" +
    kSchema +
    "<RuleSet defaultScore=\"no\"><RuleSelectionMethod criterion=\"firstHit\"/>"
    "<SimpleRule id=\"noColor\" score=\"maybe\"><SimplePredicate field=\"shade\" "
    "operator=\"equal\" value=\"9\"/></SimpleRule>"
    "<SimpleRule id=\"otherColor\" score=\"maybe\"><SimplePredicate field=\"shade\" "
    "operator=\"equal\" value=\"0\"/></SimpleRule>"
    "<SimpleRule id=\"noInverse\" score=\"yes\"><SimplePredicate field=\"inverse\" "
    "operator=\"isMissing\"/></SimpleRule>"
    "<SimpleRule id=\"blueOld\" score=\"yes\"><CompoundPredicate booleanOperator=\"and\">"
    "<SimplePredicate field=\"shade\" operator=\"equal\" value=\"2\"/>"
    "<SimplePredicate field=\"half\" operator=\"greaterThan\" value=\"20\"/>"
    "</CompoundPredicate></SimpleRule>"
    "</RuleSet></RuleSetModel></PMML>\n";

// Worked out by hand from the definitions above.
const std::vector<Expected> kNumberCases = {
    {"60", "blue", "yes", "blueOld"},   // shade 2, half 30
    {"30", "blue", "no", ""},           // half 15
    {"60", "red", "no", ""},            // shade 1
    {"60", "green", "maybe", "otherColor"},  // an undeclared colour: the default 0
    {"60", "", "maybe", "noColor"},     // colour missing: mapMissingTo 9
    {"0", "blue", "yes", "noInverse"},  // 100 / 0 is invalid
    {"-1", "blue", "yes", "noInverse"},  // declared missing: half and inverse missing
    {"", "red", "yes", "noInverse"},
};

TEST(DerivedFields, NumberFieldsComputedOnNumbersScoreAsDefined) {
  std::unique_ptr<RuleSetModel> model = Translate(kNumbers);
  ASSERT_NE(model, nullptr);
  CaseScorer scorer(*model);
  for (const Expected& c : kNumberCases) {
    std::map<std::string, std::string> fields;
    if (!c.age.empty()) fields["age"] = c.age;
    if (!c.color.empty()) fields["color"] = c.color;
    const Scored scored = scorer.Score(fields);
    EXPECT_EQ(scored.prediction.value_or("<none>"), c.prediction) << c.age << "," << c.color;
    EXPECT_EQ(scored.ruleIds, c.rule.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{c.rule})
        << c.age << "," << c.color;
  }
  // These cases went the way on numbers; the mixed document's string
  // fields go the way on values.
  ASSERT_NE(model->GetDerivedPredictors(), nullptr);
  EXPECT_FALSE(model->GetDerivedPredictors()->numberSteps.empty());
  std::unique_ptr<RuleSetModel> mixed = Translate(kMixed);
  ASSERT_NE(mixed, nullptr);
  CaseScorer(*mixed).Score({});
  EXPECT_TRUE(mixed->GetDerivedPredictors()->numberSteps.empty());

  // ruleset-score, through the batch entry, writes the same.
  const std::filesystem::path dir = MakeScratchDirectory("derived_numbers_test");
  ASSERT_FALSE(dir.empty());
  WriteFile(dir / "model.pmml", kNumbers);
  std::string input = "age,color\n";
  std::string expected = "age,color,prediction,confidence,rule_ids\n";
  for (const Expected& c : kNumberCases) {
    input += c.age + "," + c.color + "\n";
    expected += c.age + "," + c.color + "," + c.prediction + ",0," + c.rule + "\n";
  }
  WriteFile(dir / "in.csv", input);
  const ProcessOutcome outcome = RunProcess(
      {RULESET_SCORE_PATH, (dir / "model.pmml").string(), (dir / "in.csv").string()});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, expected);
  std::filesystem::remove_all(dir);
}

TEST(DerivedFields, ALocalConstantThatNoRuleMatchesGivesTheDefaultScore) {
  // Refused before derived fields were read (unknown field "foobar").
  const std::string text = PmmlDocument(
      "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/>\n"
      "<DataField name=\"y\" optype=\"categorical\" dataType=\"string\">"
      "<Value value=\"A\"/><Value value=\"B\"/></DataField>\n",
      "<RuleSetModel functionName=\"classification\">\n"
      "<MiningSchema><MiningField name=\"x\"/><MiningField name=\"y\" usageType=\"predicted\"/>"
      "</MiningSchema>\n"
      "<LocalTransformations><DerivedField name=\"foobar\" optype=\"continuous\" "
      "dataType=\"double\"><Constant dataType=\"double\">1</Constant></DerivedField>"
      "</LocalTransformations>\n"
      "<RuleSet defaultScore=\"B\" defaultConfidence=\"0.3\">"
      "<RuleSelectionMethod criterion=\"firstHit\"/>"
      "<SimpleRule id=\"big\" score=\"A\" confidence=\"0.9\"><SimplePredicate field=\"foobar\" "
      "operator=\"greaterThan\" value=\"5\"/></SimpleRule>"
      "<SimpleRule id=\"one\" score=\"A\" confidence=\"0.8\"><CompoundPredicate "
      "booleanOperator=\"and\"><SimplePredicate field=\"foobar\" operator=\"equal\" "
      "value=\"1\"/><SimplePredicate field=\"x\" operator=\"lessThan\" value=\"0\"/>"
      "</CompoundPredicate></SimpleRule></RuleSet></RuleSetModel>\n");
  std::unique_ptr<RuleSetModel> model = Translate(text);
  ASSERT_NE(model, nullptr);
  CaseScorer scorer(*model);
  for (const char* x : {"3", "", "100"}) {
    std::map<std::string, std::string> fields;
    if (*x != 0) fields["x"] = x;
    const Scored scored = scorer.Score(fields);
    EXPECT_EQ(scored.prediction.value_or("<none>"), "B") << "x=" << x;
    EXPECT_DOUBLE_EQ(scored.confidence, 0.3) << "x=" << x;
  }
  // The constant is read: with x below 0 the second rule fires.
  const Scored negative = scorer.Score({{"x", "-1"}});
  EXPECT_EQ(negative.prediction.value_or("<none>"), "A");
  EXPECT_EQ(negative.ruleIds, std::vector<std::string>{"one"});
}

TEST(DerivedFields, ATextPassedThroughIsToldApartByTheTextsTheRulesCompareWith) {
  // Data field "s" declares no values and no rule reads it: the texts "a"
  // and "b" are named only by the rules on the derived fields, which take
  // s's text as it is (a FieldRef, the branch of an if).
  const std::string text = PmmlDocument(
      "<DataField name=\"s\" optype=\"categorical\" dataType=\"string\"/>\n"
      "<DataField name=\"class\" optype=\"categorical\" dataType=\"string\">"
      "<Value value=\"A\"/><Value value=\"B\"/><Value value=\"N\"/></DataField>\n",
      "<TransformationDictionary><DerivedField name=\"d\" optype=\"categorical\" "
      "dataType=\"string\"><FieldRef field=\"s\" mapMissingTo=\"m\"/></DerivedField>"
      "<DerivedField name=\"e\" optype=\"categorical\" dataType=\"string\"><Apply "
      "function=\"if\"><Apply function=\"isMissing\"><FieldRef field=\"s\"/></Apply>"
      "<Constant dataType=\"string\">m</Constant><FieldRef field=\"s\"/></Apply>"
      "</DerivedField></TransformationDictionary>\n"
      "<RuleSetModel functionName=\"classification\">\n"
      "<MiningSchema><MiningField name=\"s\"/><MiningField name=\"class\" "
      "usageType=\"predicted\"/></MiningSchema>\n"
      "<RuleSet defaultScore=\"N\"><RuleSelectionMethod criterion=\"firstHit\"/>"
      "<SimpleRule id=\"da\" score=\"A\"><SimplePredicate field=\"d\" operator=\"equal\" "
      "value=\"a\"/></SimpleRule>"
      "<SimpleRule id=\"eb\" score=\"B\"><SimpleSetPredicate field=\"e\" "
      "booleanOperator=\"isIn\"><Array type=\"string\" n=\"1\">b</Array>"
      "</SimpleSetPredicate></SimpleRule>"
      "<SimpleRule id=\"notb\" score=\"A\"><SimplePredicate field=\"d\" "
      "operator=\"notEqual\" value=\"b\"/></SimpleRule>"
      "</RuleSet></RuleSetModel>\n");
  std::unique_ptr<RuleSetModel> model = Translate(text);
  ASSERT_NE(model, nullptr);
  CaseScorer scorer(*model);
  struct Row {
    const char* s;  // nullptr: missing
    const char* rule;
  };
  // By hand: d and e are s (m when s is missing); the first rule that holds
  // decides.
  const Row rows[] = {
      {"a", "da"},      // d = a
      {"b", "eb"},      // d = b, so not da; e = b
      {"c", "notb"},    // a text no one names: d is neither a nor b
      {nullptr, "notb"},  // d = m
  };
  for (const Row& row : rows) {
    std::map<std::string, std::string> fields;
    if (row.s != nullptr) fields["s"] = row.s;
    const Scored scored = scorer.Score(fields);
    EXPECT_EQ(scored.ruleIds, std::vector<std::string>{row.rule})
        << "s=" << (row.s != nullptr ? row.s : "(missing)");
  }
}

// A document whose one rule reads derived field "a".
std::string WithFields(const std::string& global, const std::string& local) {
  return PmmlDocument(
      kFields,
      (global.empty() ? std::string()
                      : "<TransformationDictionary>\n" + global + "</TransformationDictionary>\n") +
          "<RuleSetModel functionName=\"classification\">\n" + kSchema +
          (local.empty() ? std::string()
                         : "<LocalTransformations>\n" + local + "</LocalTransformations>\n") +
          "<RuleSet defaultScore=\"no\"><SimpleRule id=\"r\" score=\"yes\"><SimplePredicate "
          "field=\"a\" operator=\"greaterThan\" value=\"1\"/></SimpleRule></RuleSet>"
          "</RuleSetModel>\n");
}

std::string Field(const std::string& name, const std::string& expression) {
  return "<DerivedField name=\"" + name + "\" optype=\"continuous\" dataType=\"double\">" +
         expression + "</DerivedField>\n";
}

TEST(DerivedFields, DocumentErrorsNameTheFieldsAndTheirLines) {
  struct Row {
    const char* what;
    std::string text;
    long code;
    std::vector<std::string> arguments;
    std::string place;  // a part of the location
  };
  const std::string plusOne =
      "<Apply function=\"+\"><FieldRef field=\"a\"/><Constant dataType=\"double\">1</Constant>"
      "</Apply>";
  // The first DerivedField is on line 10 (the XML declaration, PMML,
  // Header, a DataDictionary of three fields on lines 4 to 8, the
  // TransformationDictionary), the second on line 11.
  const std::vector<Row> rows = {
      {"cycle",
       WithFields(Field("a", "<FieldRef field=\"b\"/>") + Field("b", plusOne), ""),
       kErrDerivedFieldCycle,
       {"\"a\" -> \"b\" -> \"a\""},
       "DerivedField \"a\", line 10"},
      {"cycle through a local field",
       WithFields(Field("a", "<FieldRef field=\"c\"/>"),
                  Field("c", "<FieldRef field=\"a\"/>")),
       kErrDerivedFieldCycle,
       {"\"a\" -> \"c\" -> \"a\""},
       "DerivedField \"a\", line 10"},
      {"unknown function",
       WithFields(Field("a", "<Apply function=\"foo\"><FieldRef field=\"age\"/></Apply>"), ""),
       kErrUnknownFunction,
       {"foo", "not known"},
       "Apply, line 10"},
      {"unknown function in a field read by the rule's field",
       WithFields(Field("a", "<FieldRef field=\"b\"/>") +
                      Field("b", "<Aggregate field=\"age\" function=\"sum\"/>"),
                  ""),
       kErrUnsupportedExpression,
       {"Aggregate"},
       "Aggregate, line 11"},
      {"name of a data field",
       WithFields(Field("a", "<FieldRef field=\"age\"/>") + Field("age", "<Constant>1</Constant>"),
                  ""),
       kErrDuplicateField,
       {"age", "DataDictionary and a DerivedField"},
       "DerivedField \"age\", line 11"},
      {"name given twice",
       WithFields(Field("a", "<FieldRef field=\"age\"/>"), Field("a", "<Constant>1</Constant>")),
       kErrDuplicateField,
       {"a", "LocalTransformations"},
       ""},
  };
  for (const Row& row : rows) {
    const ZTException e = TranslateError(row.text);
    EXPECT_EQ(e.GetErrorCode(), row.code) << row.what << ": " << e.GetMessage();
    EXPECT_EQ(e.GetArguments(), row.arguments) << row.what;
    EXPECT_NE(e.GetLocation().find(row.place), std::string::npos)
        << row.what << ": " << e.GetLocation();
  }
}

TEST(DerivedFields, AFieldNoRuleReadsRefusesNothing) {
  // Documents of this kind were read before derived fields were computed:
  // an expression nobody needs stays unread.
  const std::string text = WithFields(
      Field("a", "<FieldRef field=\"age\"/>") +
          Field("unused", "<Apply function=\"foo\"><FieldRef field=\"age\"/></Apply>") +
          Field("loop", "<FieldRef field=\"loop\"/>"),
      "");
  std::unique_ptr<RuleSetModel> model = Translate(text);
  ASSERT_NE(model, nullptr);
  CaseScorer scorer(*model);
  EXPECT_EQ(scorer.Score({{"age", "2"}}).prediction.value_or("<none>"), "yes");
  EXPECT_EQ(scorer.Score({{"age", "1"}}).prediction.value_or("<none>"), "no");
}

}  // namespace
