// The walk over a document: dictionaries, the RuleSetModel elements and
// their document-level checks, the numbering of rule sets, and the cost
// extension read last.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/data_fields.h"
#include "tests/support/pmml_test_support.h"

namespace {

using namespace testing_support;

// The fields that the schema and the rule set below refer to by name. The scoring and cost tests
// also rely on risk having the categories low and high.
const std::string kFields = NumberField("age") + RiskField();

// One input and the predicted target. kSchema and kRuleSet are plain char pointers, which cannot
// be added to each other, so a concatenation of them has to start from std::string(kSchema).
const char* const kSchema =
    "<MiningSchema><MiningField name=\"age\"/>"
    "<MiningField name=\"risk\" usageType=\"predicted\"/></MiningSchema>";

// The rule fires for an age above 1 and predicts high, so a case with age 5 reports the rule id r.
// The set carries neither a selection method nor a default score.
const char* const kRuleSet =
    "<RuleSet><SimpleRule id=\"r\" score=\"high\">"
    "<SimplePredicate field=\"age\" operator=\"greaterThan\" value=\"1\"/>"
    "</SimpleRule></RuleSet>";

// `attributes` is pasted right behind a closing quote, so a non-empty one must begin with a space.
// The newline at the end lets a following model element start on its own line.
std::string ModelElement(const std::string& attributes, const std::string& content) {
  return "<RuleSetModel functionName=\"classification\"" + attributes + ">" + content +
         "</RuleSetModel>\n";
}

// `content` replaces the whole body of the model, schema included. A test that passes its own
// content must repeat kSchema, or the number of schemas no longer matches the number of models and
// error 260115 is raised.
std::string Document(const std::string& attributes = "",
                     const std::string& content = std::string(kSchema) + kRuleSet) {
  return PmmlDocument(kFields, ModelElement(attributes, content));
}

// Costs that differ from the default matrix: (low, high) = 4.
const char* const kCostExtension =
    "<Extension><MisclassificationCost><R type=\"A\">low</R><C type=\"A\">high</C>"
    "<V>4</V></MisclassificationCost></Extension>";

// Each row is a document that must be refused, with the exact code, arguments and place. The
// 260115 rows miss the balance from both sides: one schema for two RuleSetModels, and two schemas
// for one RuleSetModel.
TEST(DocumentWalk, ErrorsOfTheDocumentLevel) {
  struct Row {
    const char* what;
    std::string text;
    long code;
    std::vector<std::string> arguments;
    std::string location;  // the place told with the error
  };
  // The line of the first element `tag` of `text`, as the place says it.
  const auto lineOf = [](const std::string& text, const std::string& tag) {
    const std::string before = text.substr(0, text.find("<" + tag));
    return std::to_string(1 + std::count(before.begin(), before.end(), '\n'));
  };
  // The rule set model is complete by itself; the TreeModel behind it brings the second
  // MiningSchema that upsets the count.
  const std::string treeModel =
      PmmlDocument(kFields, ModelElement("", std::string(kSchema) + kRuleSet) +
                                "<TreeModel functionName=\"classification\">" + kSchema +
                                "</TreeModel>");
  // The newline after the MiningModel tag puts the nested RuleSetModel on a later line, so a place
  // that named the inner element's line instead of the outer one's would fail the comparison.
  const std::string miningModel =
      PmmlDocument(kFields, "<MiningModel functionName=\"classification\">\n" +
                                std::string(kSchema) +
                                "<Segmentation multipleModelMethod=\"selectFirst\"><Segment>"
                                "<True/>" +
                                ModelElement("", std::string(kSchema) + kRuleSet) +
                                "</Segment></Segmentation></MiningModel>");
  // An empty location is an expectation too: the errors without a model of another kind must come
  // with no place at all. The three isScorable rows show that false is recognised whatever the
  // case of its letters.
  const std::vector<Row> rows = {
      {"two models, one schema",
       PmmlDocument(kFields,
                    ModelElement("", std::string(kSchema) + kRuleSet) + ModelElement("", kRuleSet)),
       260115,
       {"MiningSchema", "RuleSetModel"},
       ""},
      // The count covers every MiningSchema of the document, also that of a
      // model of another kind, which the place names.
      {"schema of another model kind", treeModel, 260115, {"MiningSchema", "RuleSetModel"},
       "TreeModel, line " + lineOf(treeModel, "TreeModel") + ": a TreeModel is not read (only RuleSetModel elements are); its "
       "MiningSchema is counted all the same"},
      {"a MiningModel around a rule set", miningModel, 260115, {"MiningSchema", "RuleSetModel"},
       "MiningModel, line " + lineOf(miningModel, "MiningModel") + ": a MiningModel is not read (only RuleSetModel elements are); its "
       "MiningSchema is counted all the same"},
      {"not scorable", Document(" isScorable=\"false\""), 260281, {"isScorable", "PMML"}, ""},
      {"not scorable, capitals", Document(" isScorable=\"FALSE\""), 260281, {"isScorable", "PMML"}, ""},
      {"not scorable, capital first",
       Document(" isScorable=\"False\""),
       260281,
       {"isScorable", "PMML"},
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ZTException e = TranslateError(row.text);
    EXPECT_EQ(e.GetErrorCode(), row.code);
    EXPECT_EQ(e.GetArguments(), row.arguments);
    EXPECT_EQ(e.GetLocation(), row.location);
  }
}

// Counterpart of the isScorable rows above: 0 and no are not taken for false, and neither is false
// with a leading blank, so the value is compared without trimming.
TEST(DocumentWalk, ScorableFlagsThatPass) {
  const std::vector<std::string> attributes = {"",
                                               " isScorable=\"\"",
                                               " isScorable=\"0\"",
                                               " isScorable=\"no\"",
                                               " isScorable=\"true\"",
                                               " isScorable=\" false\""};
  for (const std::string& a : attributes) {
    SCOPED_TRACE(a);
    // Translate answers null when a document holds nothing usable, so a non-null result is what
    // shows that the flag let the model through.
    EXPECT_NE(Translate(Document(a)), nullptr);
  }
  // Only the first model element's flag counts.
  EXPECT_NE(Translate(PmmlDocument(kFields, ModelElement("", std::string(kSchema) + kRuleSet) +
                                                ModelElement(" isScorable=\"false\"",
                                                             std::string(kSchema) + kRuleSet))),
            nullptr);
}

// Keeps two outcomes apart that callers must handle differently: a null model without any error,
// and an exception.
TEST(DocumentWalk, MissingPiecesGiveNoModelOrTheHostError) {
  // No model element: nothing usable, no error.
  EXPECT_EQ(Translate(PmmlDocument(kFields, "")), nullptr);
  // No data dictionary: the host's missing-element error comes first.
  ZTException e = TranslateError("<PMML version=\"4.2\"><Header/>" +
                                 ModelElement("", std::string(kSchema) + kRuleSet) + "</PMML>");
  EXPECT_EQ(e.GetErrorCode(), kErrMissingElement);
  // Stops the test before the index below would read from an empty list.
  ASSERT_FALSE(e.GetArguments().empty());
  EXPECT_EQ(e.GetArguments()[0], "DataDictionary");
}

// Unlike the isScorable flag, this name is case-sensitive: decisionlist in small letters gives an
// ordinary rule set model, as does a missing attribute.
TEST(DocumentWalk, DecisionListNameIsComparedExactly) {
  struct Row {
    const char* attributes;
    ScoreModel::ModelType type;
  };
  const std::vector<Row> rows = {
      {" algorithmName=\"DecisionList\"", ScoreModel::kDecisionListModel},
      {" algorithmName=\"decisionlist\"", ScoreModel::kRuleSetModel},
      {" algorithmName=\"RuleSet\"", ScoreModel::kRuleSetModel},
      {"", ScoreModel::kRuleSetModel},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attributes);
    auto model = Translate(Document(row.attributes));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetModelType(), row.type);
  }
}

// The decision list must translate although its cost element is malformed, and its cost matrix
// must stay empty. The same content in an ordinary model must fail, which proves that the element
// is bad and that only the model type made the difference.
TEST(DocumentWalk, DecisionListDoesNotLookForCosts) {
  // A cost element that would be rejected shows whether it was read.
  const std::string badCost =
      "<Extension><MisclassificationCost><R type=\"x\">low</R><C type=\"A\">high</C>"
      "<V>4</V></MisclassificationCost></Extension>";
  auto model = Translate(Document(" algorithmName=\"DecisionList\"", badCost + kSchema + kRuleSet));
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->GetCostMatrix().empty());
  EXPECT_EQ(TranslateError(Document("", badCost + kSchema + kRuleSet)).GetErrorCode(), 260152);

  // The matrix has a row for each R category and a column for each C category, in the order low,
  // high. The cost 4 lands at row 0, column 1; the untouched cells keep their defaults, 0 on the
  // diagonal and 1 for the pair (high, low).
  auto withCosts = Translate(Document("", std::string(kCostExtension) + kSchema + kRuleSet));
  ASSERT_NE(withCosts, nullptr);
  EXPECT_EQ(withCosts->GetCostMatrix(), (std::vector<std::vector<double>>{{0.0, 4.0}, {1.0, 0.0}}));
}

// GetSimpleRules holds one list per rule set. A set without rules still takes its place with an
// empty list, so rule lists and default scores stay aligned by index.
TEST(DocumentWalk, EmptyRuleSetGivesAModelWithoutRules) {
  auto model = Translate(Document("", std::string(kSchema) + "<RuleSet defaultScore=\"high\"/>"));
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetSimpleRules().size(), 1u);
  EXPECT_TRUE(model->GetSimpleRules()[0].empty());
  EXPECT_EQ(model->GetDefaultScore(), std::vector<std::string>{"high"});
}

TEST(DocumentWalk, RuleSetsAreNumberedInDocumentOrder) {
  // Two models; each rule set's default score lands on its own number.
  const std::string body =
      ModelElement("", std::string(kSchema) +
                           "<RuleSet defaultScore=\"low\"><SimpleRule id=\"a\" score=\"low\">"
                           "<True/></SimpleRule></RuleSet>") +
      ModelElement("", std::string(kSchema) +
                           "<RuleSet defaultScore=\"high\"><SimpleRule id=\"b\" score=\"high\">"
                           "<True/></SimpleRule></RuleSet>");
  auto model = Translate(PmmlDocument(kFields, body));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetDefaultScore(), (std::vector<std::string>{"low", "high"}));
  // The sizes are asserted before the indexing below, since an assertion on the rule id alone
  // would read past the end if a rule set were lost.
  ASSERT_EQ(model->GetSimpleRules().size(), 2u);
  ASSERT_EQ(model->GetSimpleRules()[1].size(), 1u);
  EXPECT_EQ(model->GetSimpleRules()[1][0]->GetRuleID(), "b");
}

// One model with two rule sets is accepted, whereas a surplus MiningSchema is an error. The extra
// set must show up neither in the rule lists, nor in the lookup by id, nor among the default
// scores.
TEST(DocumentWalk, MoreRuleSetsThanModelsAreReadAndLeaveNothingBehind) {
  // The second RuleSet has no model of its own: its attributes are checked,
  // its rules are compiled where scoring never looks, and its records are
  // released (the sanitizer build shows no leak).
  const std::string content = std::string(kSchema) + kRuleSet +
                              "<RuleSet defaultScore=\"low\"><SimpleRule id=\"extra\" "
                              "score=\"low\"><True/></SimpleRule></RuleSet>";
  auto model = Translate(Document("", content));
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetSimpleRules().size(), 1u);
  ASSERT_EQ(model->GetSimpleRules()[0].size(), 1u);
  EXPECT_EQ(model->GetSimpleRules()[0][0]->GetRuleID(), "r");
  EXPECT_EQ(model->GetSimpleRule("extra"), nullptr);
  EXPECT_EQ(model->GetDefaultScore(), std::vector<std::string>{""});

  // A negative confidence in the surplus set still fails the translation, so being ignored for
  // scoring does not exempt a rule set from the attribute checks.
  EXPECT_EQ(TranslateError(Document("", std::string(kSchema) + kRuleSet +
                                            "<RuleSet defaultConfidence=\"-1\"/>"))
                .GetErrorCode(),
            260183);
}

// Being present is not enough: the dictionary must also be set up and must find the derived field
// under its name.
TEST(DocumentWalk, TransformationDictionaryReachesTheModel) {
  const std::string text = PmmlDocument(
      kFields,
      "<TransformationDictionary><DerivedField name=\"older\" optype=\"continuous\" "
      "dataType=\"double\"><FieldRef field=\"age\"/></DerivedField></TransformationDictionary>" +
          ModelElement("", std::string(kSchema) + kRuleSet));
  auto model = Translate(text);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->GetTransformationDictionary(), nullptr);
  EXPECT_TRUE(model->GetTransformationDictionary()->IsSetUp());
  EXPECT_NE(model->GetTransformationDictionary()->GetVariable("older"), nullptr);
}

TEST(DocumentWalk, OnlyThePmmlTreeIsRead) {
  // A rule that would fire first on every case (firstHit) and predict low.
  const std::string alwaysLow = "<SimpleRule id=\"evil\" score=\"low\"><True/></SimpleRule>";
  // A complete model with its own schema, so if the walk reached it, it would count as a second
  // model rather than fail for a missing part.
  const std::string lowModel = ModelElement(
      "", std::string(kSchema) + "<RuleSet><RuleSelectionMethod criterion=\"firstHit\"/>" +
              alwaysLow + "</RuleSet>");
  struct Row {
    const char* what;
    std::string text;
  };
  // Each row adds the misleading rule in a spot the walk must skip. The first cuts the opening
  // RuleSet tag off kRuleSet, nine characters, so that the foreign rule and rule r stand in one
  // set with the foreign one in front.
  const std::vector<Row> rows = {
      {"a rule of another namespace",
       Document("", std::string(kSchema) +
                        "<RuleSet><o:SimpleRule xmlns:o=\"urn:other\" id=\"evil\" score=\"low\">"
                        "<o:True/></o:SimpleRule>" +
                        std::string(kRuleSet).substr(std::string("<RuleSet>").size()))},
      {"a model inside an Extension",
       Document("", std::string(kSchema) + "<Extension>" + lowModel + "</Extension>" + kRuleSet)},
      {"a rule set inside an Extension",
       Document("", std::string(kSchema) + "<Extension><RuleSet>" + alwaysLow +
                        "</RuleSet></Extension>" + kRuleSet)},
      {"a model of another namespace",
       PmmlDocument(kFields, ModelElement("", std::string(kSchema) + kRuleSet) +
                                 "<o:Models xmlns:o=\"urn:other\">" + lowModel + "</o:Models>")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto model = Translate(row.text);
    ASSERT_NE(model, nullptr);
    // Checked before scoring because a second model could be read and yet leave the prediction
    // unchanged.
    EXPECT_EQ(model->GetNumbOfModels(), 1);
    CaseScorer scorer(*model);
    // Age 5 is above 1, so rule r alone gives high. Had the hidden rule been read, low or the id
    // evil would appear in the answer.
    const Scored s = scorer.Score({{"age", "5"}});
    ASSERT_TRUE(s.prediction.has_value());
    EXPECT_EQ(*s.prediction, "high");
    EXPECT_EQ(s.ruleIds, std::vector<std::string>{"r"});
  }
  // The cost extension lives in an Extension and is still read there.
  auto model = Translate(Document("", std::string(kCostExtension) + kSchema + kRuleSet));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetCostMatrix(), (std::vector<std::vector<double>>{{0, 4}, {1, 0}}));
}

}  // namespace
