// Target categories that the document does not declare: a score that is
// not one of the target's values, a target without values and a schema
// without a target. Such scores follow the declared categories in order of
// first appearance, so that every rule predicts its own score.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pmml_test_support.h"

namespace {

using namespace testing_support;

// Gives the tests one predictor, x, and three targets to pick from: species declares two texts,
// bare declares no values, and grade declares the integers 1 and 2, so its scores are matched as
// numbers.
const char* const kFields =
    "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/>\n"
    "<DataField name=\"species\" optype=\"categorical\" dataType=\"string\">"
    "<Value value=\"setosa\"/><Value value=\"versicolor\"/></DataField>\n"
    "<DataField name=\"bare\" optype=\"categorical\" dataType=\"string\"/>\n"
    "<DataField name=\"grade\" optype=\"categorical\" dataType=\"integer\">"
    "<Value value=\"1\"/><Value value=\"2\"/></DataField>\n";

// Rules x > 5 -> `high`, x > 1 -> `middle` (first hit), default `fallback`.
std::string Doc(const std::string& target, const std::string& fallback,
                const std::string& high, const std::string& middle,
                const std::string& extension = "") {
  // An empty target leaves the predicted field out of the schema, which gives a model with no
  // target at all.
  const std::string targetField =
      target.empty() ? "" : "<MiningField name=\"" + target + "\" usageType=\"predicted\"/>";
  // At x = 9 both rules hold and the earlier r1 wins. The second rule sits inside a CompoundRule,
  // so its score becomes a category only if nested rules are searched too.
  return PmmlDocument(
      kFields,
      "<RuleSetModel functionName=\"classification\">" + extension +
          "<MiningSchema><MiningField name=\"x\"/>" + targetField +
          "</MiningSchema><RuleSet defaultScore=\"" + fallback +
          "\" defaultConfidence=\"0.25\"><RuleSelectionMethod criterion=\"firstHit\"/>"
          "<SimpleRule id=\"r1\" score=\"" + high + "\" confidence=\"0.9\">"
          "<SimplePredicate field=\"x\" operator=\"greaterThan\" value=\"5\"/></SimpleRule>"
          "<CompoundRule><True/><SimpleRule id=\"r2\" score=\"" + middle +
          "\" confidence=\"0.6\">"
          "<SimplePredicate field=\"x\" operator=\"greaterThan\" value=\"1\"/></SimpleRule>"
          "</CompoundRule></RuleSet></RuleSetModel>");
}

std::vector<std::string> CategoryTexts(const RuleSetModel& model) {
  std::vector<std::string> texts;
  for (const ScoreValue* value : model.GetCategoryValues()) texts.push_back(value->GetString());
  return texts;
}

TEST(TargetCategories, UndeclaredScoresFollowTheDeclaredOnes) {
  struct Row {
    const char* what;
    std::string document;
    std::vector<std::string> categories;
    int declared;
    std::vector<std::string> predictions;  // for x = 9, 3 and 0
  };
  // The default score is taken before the rule scores: with bare, fallback b, high a and middle c
  // give b, a, c, although x = 9 predicts a. In the grade row the score 2.0 equals the declared 2,
  // so it adds no category and x = 3 predicts "2"; only 3 is appended.
  const std::vector<Row> rows = {
      {"a string score the target does not declare",
       Doc("species", "setosa", "virginica", "versicolor"),
       {"setosa", "versicolor", "virginica"}, 2, {"virginica", "versicolor", "setosa"}},
      {"a default score the target does not declare",
       Doc("species", "none", "setosa", "setosa"),
       {"setosa", "versicolor", "none"}, 2, {"setosa", "setosa", "none"}},
      {"a numeric score the target does not declare", Doc("grade", "1", "3", "2.0"),
       {"1", "2", "3"}, 2, {"3", "2", "1"}},
      {"a target without values: the document's scores in order of appearance",
       Doc("bare", "b", "a", "c"), {"b", "a", "c"}, 0, {"a", "c", "b"}},
      {"no target field: the prediction is the score text", Doc("", "b", "a", "c"),
       {"b", "a", "c"}, 0, {"a", "c", "b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto model = Translate(row.document);
    // Fatal, because the lines below dereference the model; a failure also ends the test before
    // the remaining rows.
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(CategoryTexts(*model), row.categories);
    EXPECT_EQ(model->GetNumOfDeclaredCategories(), row.declared);
    CaseScorer scorer(*model);
    const char* const xs[] = {"9", "3", "0"};
    for (int i = 0; i < 3; ++i) {
      const Scored s = scorer.Score({{"x", xs[i]}});
      ASSERT_TRUE(s.prediction.has_value()) << xs[i];
      EXPECT_EQ(*s.prediction, row.predictions[static_cast<size_t>(i)]) << xs[i];
    }
  }
}

TEST(TargetCategories, ScoresInsideCompoundRulesComeInDocumentOrder) {
  // Expected walk: the default d, then a, then b two compounds deep, then c, then a again, which
  // adds nothing, then e. Taking top-level rules before nested ones would put e ahead of b and c.
  const auto rule = [](const char* score) {
    return std::string("<SimpleRule score=\"") + score + "\"><True/></SimpleRule>";
  };
  auto model = Translate(PmmlDocument(
      kFields, "<RuleSetModel functionName=\"classification\"><MiningSchema>"
               "<MiningField name=\"x\"/><MiningField name=\"bare\" usageType=\"predicted\"/>"
               "</MiningSchema><RuleSet defaultScore=\"d\">" +
                   rule("a") + "<CompoundRule><True/><CompoundRule><True/>" + rule("b") +
                   "</CompoundRule>" + rule("c") + "</CompoundRule>" + rule("a") + rule("e") +
                   "</RuleSet></RuleSetModel>"));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(CategoryTexts(*model), (std::vector<std::string>{"d", "a", "b", "c", "e"}));
}

TEST(TargetCategories, EachAppendedCategoryIsTraced) {
  std::vector<std::string> lines;
  ScoringLog* log = ScoringLog::GetInstance();
  const int level = log->GetLevel();
  // The sink refers to the local vector, so it has to be cleared before this test returns.
  log->SetSink([&](const std::string& line) { lines.push_back(line); });
  log->SetLevel(1);
  // Both rules score virginica: a trace for each use would give two lines, a trace for each new
  // category gives one.
  auto model = Translate(Doc("species", "setosa", "virginica", "virginica"));
  // Restored ahead of the assertion, since a failed ASSERT_NE returns at once and would leave the
  // shared log with a sink that refers to a destroyed vector.
  log->SetLevel(level);
  log->SetSink(nullptr);
  ASSERT_NE(model, nullptr);
  int appended = 0;
  for (const std::string& line : lines) {
    if (line.find("virginica") != std::string::npos) ++appended;
  }
  EXPECT_EQ(appended, 1);
}

TEST(TargetCategories, AppendedCategoriesKeepTheDefaultCosts) {
  // In the order setosa, versicolor, virginica the first entry sets row 0, column 1 to 5. The
  // second names row 2, column 0, which is expected to stay at the default 1 instead of 9; the
  // default on the diagonal is 0.
  const std::string costs =
      "<Extension><MisclassificationCost><Row type=\"A\">setosa</Row>"
      "<Col type=\"A\">versicolor</Col><Value>5</Value></MisclassificationCost>"
      "<MisclassificationCost><Row type=\"A\">virginica</Row>"
      "<Col type=\"A\">setosa</Col><Value>9</Value></MisclassificationCost></Extension>";
  auto model = Translate(Doc("species", "setosa", "virginica", "versicolor", costs));
  ASSERT_NE(model, nullptr);
  // The row of the undeclared virginica is dropped like any row of a text
  // the target does not declare.
  EXPECT_EQ(model->GetCostMatrix(),
            (std::vector<std::vector<double>>{{0, 5, 1}, {1, 0, 1}, {1, 1, 0}}));
}

}  // namespace
