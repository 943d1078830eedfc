// A RuleSet's attributes and selection methods as the model receives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/data_fields.h"
#include "tests/support/pmml_test_support.h"

namespace {

using namespace testing_support;
using Method = RuleSetModel::RuleSetMethod;

// The target risk must list high as its second category, since a default score of high is expected
// to resolve to index 1.
const std::string kFields = NumberField("x") + RiskField();

// The caller supplies the complete RuleSet element, so its attributes as well as its children can
// vary.
std::string Doc(const std::string& ruleSet) {
  return PmmlDocument(
      kFields,
      "<RuleSetModel functionName=\"classification\"><MiningSchema>"
      "<MiningField name=\"x\"/><MiningField name=\"risk\" usageType=\"predicted\"/>"
      "</MiningSchema>" +
          ruleSet + "</RuleSetModel>");
}

// The model keeps these values in vectors with one entry per rule set. Comparing with a
// one-element vector checks the number of entries along with the value.
TEST(RuleSetAttributes, ValuesReachTheModel) {
  struct Row {
    const char* attributes;
    double recordCount;
    double nbCorrect;
    const char* defaultScore;
    double defaultConfidence;
    // The index is 0 both for the first category and when no default score is given, so the score
    // text is needed to tell the two apart.
    int defaultIndex;
  };
  const std::vector<Row> rows = {
      {"", -1.0, -1.0, "", 0.0, 0},
      {" recordCount=\"120\" nbCorrect=\"90\" defaultScore=\"high\" defaultConfidence=\"0.4\"",
       120.0, 90.0, "high", 0.4, 1},
      // Negative counts are stored unchanged; there is no upper bound on the
      // confidence; zero is accepted.
      {" recordCount=\"-3\" nbCorrect=\"-2.5\" defaultConfidence=\"1.5\"", -3.0, -2.5, "", 1.5, 0},
      {" defaultConfidence=\"0\"", -1.0, -1.0, "", 0.0, 0},
      // Empty values are passed over like absent ones.
      {" recordCount=\"\" nbCorrect=\"\" defaultScore=\"\" defaultConfidence=\"\"", -1.0, -1.0, "",
       0.0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attributes);
    auto model = Translate(Doc(std::string("<RuleSet") + row.attributes + "/>"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetRecordCount(), std::vector<double>{row.recordCount});
    EXPECT_EQ(model->GetnbCorrect(), std::vector<double>{row.nbCorrect});
    EXPECT_EQ(model->GetDefaultScore(), std::vector<std::string>{row.defaultScore});
    EXPECT_EQ(model->GetDefaultConfidence(), std::vector<double>{row.defaultConfidence});
    EXPECT_EQ(model->GetDefaultScoreIndexes(), std::vector<int>{row.defaultIndex});
  }
}

// The arguments are compared as a whole, so their number and order count as well as their text.
TEST(RuleSetAttributes, Errors) {
  struct Row {
    std::string ruleSet;
    long code;
    std::vector<std::string> arguments;
  };
  // Criterion names are case sensitive, and an absent criterion is reported as an empty string. A
  // valid first method does not excuse a bad one after it, although only the first is used.
  const std::vector<Row> rows = {
      {"<RuleSet defaultConfidence=\"-0.1\"/>", 260183, {"-0.1", "defaultConfidence"}},
      {"<RuleSet><RuleSelectionMethod criterion=\"firsthit\"/></RuleSet>",
       260153,
       {"firsthit", "criterion", "RuleSelectionMethod"}},
      {"<RuleSet><RuleSelectionMethod criterion=\"weightedSum\"/><RuleSelectionMethod/></RuleSet>",
       260153,
       {"", "criterion", "RuleSelectionMethod"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ruleSet);
    ZTException e = TranslateError(Doc(row.ruleSet));
    EXPECT_EQ(e.GetErrorCode(), row.code);
    EXPECT_EQ(e.GetArguments(), row.arguments);
  }
  // A number that does not parse is the host's error.
  EXPECT_EQ(TranslateError(Doc("<RuleSet recordCount=\"many\"/>")).GetErrorCode(), kErrBadNumber);
}

// Repeated methods are kept and not merged: weightedMax, firstHit, weightedMax stays a list of
// three. With no method the list is empty, yet firstHit is reported as the one in use.
TEST(RuleSetAttributes, SelectionMethodsKeepDocumentOrderAndTheFirstIsUsed) {
  struct Row {
    std::string methods;
    std::vector<Method> list;
    int used;
  };
  const std::vector<Row> rows = {
      {"", {}, RuleSetModel::firstHit},
      {"<RuleSelectionMethod criterion=\"firstHit\"/>",
       {RuleSetModel::firstHit},
       RuleSetModel::firstHit},
      {"<RuleSelectionMethod criterion=\"weightedSum\"/>",
       {RuleSetModel::weightedSum},
       RuleSetModel::weightedSum},
      {"<RuleSelectionMethod criterion=\"weightedMax\"/><RuleSelectionMethod "
       "criterion=\"firstHit\"/>"
       "<RuleSelectionMethod criterion=\"weightedMax\"/>",
       {RuleSetModel::weightedMax, RuleSetModel::firstHit, RuleSetModel::weightedMax},
       RuleSetModel::weightedMax},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.methods);
    auto model = Translate(Doc("<RuleSet>" + row.methods + "</RuleSet>"));
    ASSERT_NE(model, nullptr);
    // There is one list per rule set, present even when the set names no method, so index 0 is
    // valid in every row.
    ASSERT_EQ(model->GetAllRuleSelectionMethods().size(), 1u);
    EXPECT_EQ(model->GetAllRuleSelectionMethods()[0], row.list);
    EXPECT_EQ(model->GetRuleSelectionMethodUsedInModel(0), row.used);
  }
}

}  // namespace
