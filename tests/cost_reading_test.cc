// The misclassification-cost extension: where it is found, how category
// texts are read, what the model's cost matrix becomes and how it moves
// predictions.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/data_fields.h"
#include "tests/support/pmml_test_support.h"

namespace {

using namespace testing_support;
using Matrix = std::vector<std::vector<double>>;

// Two targets stand beside the input x: risk, with the text categories low and high, and grade,
// whose categories 1 and 2 are integers. Costs of type A fit the first, while the second takes
// them as numbers.
const std::string kFields = NumberField("x") + RiskField() +
                            CategoryField("grade", {"1", "2"}, "categorical", "integer");

std::string Cost(const std::string& tag, const std::string& row, const std::string& column,
                 const std::string& cost, const std::string& type = "A") {
  // Row names the predicted category and Col the actual one: row high, column low and cost 5 end
  // up as 5 in matrix[1][0]. Both get the same type and Value gets none, so the tests that need a
  // missing type write the element out by hand.
  return "<" + tag + "><Row type=\"" + type + "\">" + row + "</Row><Col type=\"" + type + "\">" +
         column + "</Col><Value>" + cost + "</Value></" + tag + ">";
}

std::string Current(const std::string& row, const std::string& column, const std::string& cost,
                    const std::string& type = "A") {
  return Cost("MisclassificationCost", row, column, cost, type);
}

std::string Model(const std::string& extensions, const std::string& ruleSet,
                  const std::string& target = "risk") {
  // An empty extensions text leaves the model without costs. The result is one whole model
  // element, so two of them can be joined in one document, as the vote test does.
  return "<RuleSetModel functionName=\"classification\">" + extensions +
         "<MiningSchema><MiningField name=\"x\"/><MiningField name=\"" + target +
         "\" usageType=\"predicted\"/></MiningSchema>" + ruleSet + "</RuleSetModel>";
}

// One rule whose score is a declared category of `target`.
std::string PlainRuleSet(const std::string& target) {
  return "<RuleSet><SimpleRule score=\"" + std::string(target == "grade" ? "1" : "low") +
         "\"><True/></SimpleRule></RuleSet>";
}

Matrix CostMatrixOf(const std::string& extensions, const std::string& target = "risk") {
  auto model = Translate(PmmlDocument(kFields, Model(extensions, PlainRuleSet(target), target)));
  // ASSERT_NE cannot be used in a function that returns a value, so a null model is recorded as a
  // failure here and an empty matrix returned. Models without costs are expected to give an empty
  // matrix too; this check tells the two apart.
  EXPECT_NE(model, nullptr);
  return model ? model->GetCostMatrix() : Matrix();
}

// Costs of predicting high when the case is low; categories are low (0)
// and high (1).
const std::string kHighForLowCostsFive =
    "<Extension>" + Current("high", "low", "5") + "</Extension>";

// What a case with x = 3 scores as, for one set of model extensions.
struct ScoreRow {
  std::string extensions;
  const char* prediction;
  double confidence;
};

// Translates the models `body(row.extensions)` gives for each row, scores
// x = 3 and compares prediction, confidence and, when given, the fired rules.
void ExpectScoresAtThree(const std::function<std::string(const std::string&)>& body,
                         const std::vector<ScoreRow>& rows,
                         const std::optional<std::vector<std::string>>& fired = std::nullopt) {
  for (const ScoreRow& row : rows) {
    SCOPED_TRACE(row.extensions);
    auto model = Translate(PmmlDocument(kFields, body(row.extensions)));
    // A fatal failure leaves this helper and skips the rows after it, but the calling test goes
    // on.
    ASSERT_NE(model, nullptr);
    CaseScorer scorer(*model);
    Scored s = scorer.Score({{"x", "3"}});
    ASSERT_TRUE(s.prediction.has_value());
    EXPECT_EQ(*s.prediction, row.prediction);
    EXPECT_DOUBLE_EQ(s.confidence, row.confidence);
    if (fired) {
      EXPECT_EQ(s.ruleIds, *fired);
    }
  }
}

TEST(CostReading, CostsMoveAWeightedSumPrediction) {
  // x = 3 fires both rules: weight totals high 0.6, low 0.4. The expected
  // cost of high is 5 * 0.4 = 2.0, of low 1 * 0.6 = 0.6.
  const std::string ruleSet =
      "<RuleSet><RuleSelectionMethod criterion=\"weightedSum\"/>"
      "<SimpleRule id=\"h\" score=\"high\" weight=\"0.6\">"
      "<SimplePredicate field=\"x\" operator=\"greaterThan\" value=\"1\"/></SimpleRule>"
      "<SimpleRule id=\"l\" score=\"low\" weight=\"0.4\">"
      "<SimplePredicate field=\"x\" operator=\"greaterThan\" value=\"2\"/></SimpleRule></RuleSet>";
  // Without costs the larger total wins, and its confidence is that total over the two fired
  // rules, 0.6 / 2 = 0.3. With the extension low is cheaper, 0.6 against 2.0, and the confidence
  // follows the new winner: 0.4 / 2 = 0.2. The same rules must be reported either way.
  ExpectScoresAtThree(
      [&](const std::string& extensions) { return Model(extensions, ruleSet); },
      {{"", "high", 0.6 / 2}, {kHighForLowCostsFive, "low", 0.4 / 2}},
      std::vector<std::string>{"h", "l"});
}

TEST(CostReading, CostsMoveTheVoteOfTwoModels) {
  // The first model votes high with 0.8, the second low with 0.6.
  const auto body = [](const std::string& extensions) {
    // Costs are given to the first model alone and still steer the joint vote.
    return Model(extensions,
                 "<RuleSet><SimpleRule id=\"a\" score=\"high\" confidence=\"0.8\">"
                 "<SimplePredicate field=\"x\" operator=\"greaterThan\" value=\"1\"/>"
                 "</SimpleRule></RuleSet>") +
           Model("",
                 "<RuleSet><SimpleRule id=\"b\" score=\"low\" confidence=\"0.6\">"
                 "<SimplePredicate field=\"x\" operator=\"greaterThan\" value=\"2\"/>"
                 "</SimpleRule></RuleSet>");
  };
  // Each confidence is the winner's vote over the sum of both, 0.8 + 0.6 = 1.4. Costs of 5 * 0.6 =
  // 3.0 for high and 1 * 0.8 = 0.8 for low turn the prediction to low.
  ExpectScoresAtThree(body, {{"", "high", 0.8 / 1.4}, {kHighForLowCostsFive, "low", 0.6 / 1.4}});
}

TEST(CostReading, WhichElementsAreRead) {
  struct Row {
    const char* what;
    std::string extensions;
    std::string target;
    // Indexed by predicted, then actual category, in declared order. Empty means that the model
    // has no cost matrix.
    Matrix matrix;
  };
  // Once a cost element is read, pairs without a cost get 1 and the diagonal 0, so a single cost
  // of 5 gives {{0, 1}, {5, 0}}. With both tags in one extension the MisclassificationCost
  // elements win and the older 5 is dropped. Children are taken by position, whatever their names:
  // a, b and c serve as row, column and cost.
  const std::vector<Row> rows = {
      {"no extension", "", "risk", {}},
      {"an extension without costs", "<Extension name=\"x\" value=\"y\"/>", "risk", {}},
      {"the older tag alone",
       "<Extension>" + Cost("MisclassCost", "high", "low", "5") + "</Extension>",
       "risk",
       {{0, 1}, {5, 0}}},
      // The first extension holding any cost element is used, whatever its tag.
      {"older tag in the first extension",
       "<Extension>" + Cost("MisclassCost", "high", "low", "5") + "</Extension><Extension>" +
           Current("high", "low", "7") + "</Extension>",
       "risk",
       {{0, 1}, {5, 0}}},
      {"both tags in one extension",
       "<Extension>" + Cost("MisclassCost", "high", "low", "5") + Current("low", "high", "3") +
           "</Extension>",
       "risk",
       {{0, 3}, {1, 0}}},
      {"first triple wins, unknown rows dropped, fourth child ignored",
       "<Extension>" + Current("high", "low", "5") + Current("high", "low", "9") +
           Current("medium", "low", "2") +
           "<MisclassificationCost><a type=\"A\">low</a><!-- row, column, cost -->"
           "<b type=\"A\">high</b><c>2.5</c><d>8</d></MisclassificationCost>"
           "</Extension>",
       "risk",
       {{0, 2.5}, {5, 0}}},
      // Numbers are written back as category texts: 1.0 meets 1, 2.00 meets 2.
      {"real and integer categories",
       "<Extension>" + Current("1.0", "2.00", "7", "D") + Current("2", "1", "3", "J") +
           "</Extension>",
       "grade",
       {{0, 7}, {3, 0}}},
      {"a diagonal cost stays zero",
       "<Extension>" + Current("2", "2", "4", "J") + "</Extension>",
       "grade",
       {{0, 1}, {1, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(CostMatrixOf(row.extensions, row.target), row.matrix);
  }
}

TEST(CostReading, Errors) {
  struct Row {
    const char* what;
    std::string extensions;
    std::string target;
    long code;
    std::vector<std::string> arguments;
  };
  // Types are case-sensitive, and an absent one is reported like an unknown one, with an empty
  // text as its value. A cost element is incomplete with fewer than three children or with an
  // empty third one, and the error names the tag as written, older or newer.
  const std::vector<Row> rows = {
      {"text category on a numeric target",
       "<Extension>" + Current("1", "2", "4") + "</Extension>",
       "grade",
       260253,
       {"A", "type", "grade"}},
      {"lower-case cost type",
       "<Extension>" + Current("low", "high", "4", "a") + "</Extension>",
       "risk",
       260152,
       {"a", "type"}},
      {"no cost type",
       "<Extension><MisclassificationCost><r>low</r><c type=\"A\">high</c><v>1</v>"
       "</MisclassificationCost></Extension>",
       "risk",
       260152,
       {"", "type"}},
      {"two children only",
       "<Extension><MisclassificationCost><r type=\"A\">low</r><c type=\"A\">high</c>"
       "</MisclassificationCost></Extension>",
       "risk",
       kErrIncompleteCostElement,
       {"MisclassificationCost"}},
      {"no cost text",
       "<Extension><MisclassCost><r type=\"A\">low</r><c type=\"A\">high</c><v/>"
       "</MisclassCost></Extension>",
       "risk",
       kErrIncompleteCostElement,
       {"MisclassCost"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ZTException e =
        TranslateError(PmmlDocument(kFields, Model(row.extensions, PlainRuleSet(row.target), row.target)));
    EXPECT_EQ(e.GetErrorCode(), row.code);
    EXPECT_EQ(e.GetArguments(), row.arguments);
  }
  // A number that does not parse is the host's error.
  EXPECT_EQ(
      TranslateError(PmmlDocument(kFields, Model("<Extension>" + Current("one", "2", "4", "D") +
                                                     "</Extension>",
                                                 PlainRuleSet("grade"), "grade")))
          .GetErrorCode(),
      kErrBadNumber);
}

TEST(CostReading, TextCategoryNeedsATargetInTheDataDictionary) {
  // The target is a derived field, so the first model has no target
  // variable to check the text category against.
  const std::string text = PmmlDocument(
      kFields,
      "<TransformationDictionary><DerivedField name=\"band\" optype=\"categorical\" "
      "dataType=\"string\"><FieldRef field=\"risk\"/></DerivedField></TransformationDictionary>" +
          Model("<Extension>" + Current("low", "high", "4") + "</Extension>", PlainRuleSet("band"),
                "band"));
  // Type A with low and high is accepted for risk above, so the failure comes from the target and
  // not from the categories. Unlike the error for grade, this one has no field name among its
  // arguments.
  ZTException e = TranslateError(text);
  EXPECT_EQ(e.GetErrorCode(), kErrNoTargetVariable);
  EXPECT_EQ(e.GetArguments(), (std::vector<std::string>{"A", "type"}));
}

}  // namespace
