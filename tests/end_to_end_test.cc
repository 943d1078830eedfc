// Small PMML rule sets translated by a translator from GiveMyTranslator and
// scored case by case: every selection method, a string and a numeric
// target, two models voting, and a decision-list export.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pmml_test_support.h"

namespace {

using namespace testing_support;
using Case = std::map<std::string, std::string>;

const char* const kFields =
    "<DataField name=\"age\" optype=\"continuous\" dataType=\"double\"/>\n"
    "<DataField name=\"color\" optype=\"categorical\" dataType=\"string\">\n"
    "  <Value value=\"red\"/><Value value=\"blue\"/></DataField>\n"
    "<DataField name=\"risk\" optype=\"categorical\" dataType=\"string\">\n"
    "  <Value value=\"low\"/><Value value=\"high\"/></DataField>\n"
    "<DataField name=\"grade\" optype=\"categorical\" dataType=\"integer\">\n"
    "  <Value value=\"0\"/><Value value=\"1\"/><Value value=\"2\"/></DataField>\n";

std::string Model(const std::string& target, const std::string& ruleSet,
                  const std::string& attributes = "") {
  return "<RuleSetModel functionName=\"classification\"" + attributes +
         ">\n<MiningSchema><MiningField name=\"age\"/><MiningField name=\"color\"/>"
         "<MiningField name=\"" +
         target + "\" usageType=\"predicted\"/></MiningSchema>\n" + ruleSet + "</RuleSetModel>\n";
}

// Three rules on the string target: r1 age > 60 -> high (confidence 0.9,
// weight 1), r2 color = red -> high (0.7, 2), r3 age <= 30 -> low (0.8, 1.5).
std::string ThreeRules(const std::string& criterion) {
  return "<RuleSet defaultScore=\"low\" defaultConfidence=\"0.1\">\n"
         "<RuleSelectionMethod criterion=\"" +
         criterion +
         "\"/>\n"
         "<SimpleRule id=\"r1\" score=\"high\" confidence=\"0.9\" weight=\"1\">"
         "<SimplePredicate field=\"age\" operator=\"greaterThan\" value=\"60\"/></SimpleRule>\n"
         "<SimpleRule id=\"r2\" score=\"high\" confidence=\"0.7\" weight=\"2\">"
         "<SimplePredicate field=\"color\" operator=\"equal\" value=\"red\"/></SimpleRule>\n"
         "<SimpleRule id=\"r3\" score=\"low\" confidence=\"0.8\" weight=\"1.5\">"
         "<SimplePredicate field=\"age\" operator=\"lessOrEqual\" value=\"30\"/></SimpleRule>\n"
         "</RuleSet>\n";
}

struct MethodCase {
  const char* criterion;
  Case fields;
  const char* prediction;
  double confidence;
  std::vector<std::string> fired;
};

TEST(EndToEnd, EachSelectionMethodOnAStringTarget) {
  const std::vector<MethodCase> cases = {
      // firstHit: the first firing rule in document order decides.
      {"firstHit", {{"age", "70"}, {"color", "red"}}, "high", 0.9, {"r1"}},
      {"firstHit", {{"age", "20"}, {"color", "red"}}, "high", 0.7, {"r2"}},
      {"firstHit", {{"age", "20"}, {"color", "blue"}}, "low", 0.8, {"r3"}},
      {"firstHit", {{"age", "45"}, {"color", "blue"}}, "low", 0.1, {}},
      // weightedSum: the greatest weight total, divided by the fired count.
      {"weightedSum", {{"age", "70"}, {"color", "red"}}, "high", 3.0 / 2, {"r1", "r2"}},
      {"weightedSum", {{"age", "20"}, {"color", "red"}}, "high", 2.0 / 2, {"r2", "r3"}},
      {"weightedSum", {{"age", "20"}, {"color", "blue"}}, "low", 1.5, {"r3"}},
      {"weightedSum", {{"age", "45"}}, "low", 0.1, {}},
      // weightedMax: the heaviest firing rule, with its confidence.
      {"weightedMax", {{"age", "70"}, {"color", "red"}}, "high", 0.7, {"r1", "r2"}},
      {"weightedMax", {{"age", "70"}, {"color", "blue"}}, "high", 0.9, {"r1"}},
      {"weightedMax", {{"age", "20"}, {"color", "blue"}}, "low", 0.8, {"r3"}},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(std::string(c.criterion) +
                 " age=" + (c.fields.count("age") ? c.fields.at("age") : "-"));
    auto model = Translate(PmmlDocument(kFields, Model("risk", ThreeRules(c.criterion))));
    ASSERT_NE(model, nullptr);
    CaseScorer scorer(*model);
    Scored s = scorer.Score(c.fields);
    EXPECT_EQ(s.status, 0);
    ASSERT_TRUE(s.prediction.has_value());
    EXPECT_EQ(*s.prediction, c.prediction);
    EXPECT_DOUBLE_EQ(s.confidence, c.confidence);
    EXPECT_EQ(s.ruleIds, c.fired);
  }
}

TEST(EndToEnd, NumericTargetPredictsItsCategoryValues) {
  const std::string ruleSet =
      "<RuleSet defaultScore=\"0\" defaultConfidence=\"0.2\">"
      "<RuleSelectionMethod criterion=\"firstHit\"/>"
      "<SimpleRule id=\"old\" score=\"2\" confidence=\"0.6\">"
      "<SimplePredicate field=\"age\" operator=\"greaterOrEqual\" value=\"65\"/></SimpleRule>"
      "<SimpleRule id=\"blue\" score=\"1.0\" confidence=\"0.4\">"
      "<SimplePredicate field=\"color\" operator=\"equal\" value=\"blue\"/></SimpleRule>"
      "</RuleSet>";
  auto model = Translate(PmmlDocument(kFields, Model("grade", ruleSet)));
  ASSERT_NE(model, nullptr);
  CaseScorer scorer(*model);
  struct Row {
    Case fields;
    const char* prediction;
    double confidence;
  };
  // The score 1.0 names the category 1: numeric scores meet categories by
  // number, not by text.
  const std::vector<Row> rows = {
      {{{"age", "65"}, {"color", "blue"}}, "2", 0.6},
      {{{"age", "30"}, {"color", "blue"}}, "1", 0.4},
      {{{"age", "30"}, {"color", "red"}}, "0", 0.2},
  };
  for (const Row& r : rows) {
    Scored s = scorer.Score(r.fields);
    ASSERT_TRUE(s.prediction.has_value());
    EXPECT_EQ(*s.prediction, r.prediction);
    EXPECT_DOUBLE_EQ(s.confidence, r.confidence);
  }
}

// Model A: age > 60 -> high (0.8), default low 0.6. Model B: color = red ->
// low (0.6), default high 0.3.
std::string TwoVotingModels(const std::string& attributes = "") {
  return Model("risk",
               "<RuleSet defaultScore=\"low\" defaultConfidence=\"0.6\">"
               "<RuleSelectionMethod criterion=\"firstHit\"/>"
               "<SimpleRule id=\"A1\" score=\"high\" confidence=\"0.8\">"
               "<SimplePredicate field=\"age\" operator=\"greaterThan\" value=\"60\"/>"
               "</SimpleRule></RuleSet>",
               attributes) +
         Model("risk",
               "<RuleSet defaultScore=\"high\" defaultConfidence=\"0.3\">"
               "<RuleSelectionMethod criterion=\"firstHit\"/>"
               "<SimpleRule id=\"B1\" score=\"low\" confidence=\"0.6\">"
               "<SimplePredicate field=\"color\" operator=\"equal\" value=\"red\"/>"
               "</SimpleRule></RuleSet>");
}

TEST(EndToEnd, TwoModelsVote) {
  auto model = Translate(PmmlDocument(kFields, TwoVotingModels()));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetNumbOfModels(), 2);
  CaseScorer scorer(*model);
  struct Row {
    Case fields;
    const char* prediction;
    double confidence;
    std::vector<std::string> fired;
  };
  const std::vector<Row> rows = {
      // high 0.8 against low 0.6: high wins with its share of 1.4.
      {{{"age", "70"}, {"color", "red"}}, "high", 0.8 / 1.4, {"A1", "B1"}},
      // A's default low 0.6 and B's low 0.6.
      {{{"age", "20"}, {"color", "red"}}, "low", 1.0, {"B1"}},
      // A's high 0.8 and B's default high 0.3.
      {{{"age", "70"}, {"color", "blue"}}, "high", 1.0, {"A1"}},
      // A's default low 0.6 against B's default high 0.3.
      {{{"age", "20"}, {"color", "blue"}}, "low", 0.6 / 0.9, {}},
  };
  for (const Row& r : rows) {
    Scored s = scorer.Score(r.fields);
    ASSERT_TRUE(s.prediction.has_value());
    EXPECT_EQ(*s.prediction, r.prediction);
    EXPECT_DOUBLE_EQ(s.confidence, r.confidence);
    EXPECT_EQ(s.ruleIds, r.fired);
  }
}

TEST(EndToEnd, DecisionListTakesTheLastModelAndSetsNoConfidence) {
  auto model = Translate(PmmlDocument(kFields, TwoVotingModels(" algorithmName=\"DecisionList\"")));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetModelType(), ScoreModel::kDecisionListModel);
  CaseScorer scorer(*model);
  // Without the vote the second model's choice stands, even where the
  // vote would have chosen otherwise.
  Scored s = scorer.Score({{"age", "70"}, {"color", "red"}});
  ASSERT_TRUE(s.prediction.has_value());
  EXPECT_EQ(*s.prediction, "low");
  EXPECT_DOUBLE_EQ(s.confidence, -1.0);
  EXPECT_EQ(s.ruleIds, (std::vector<std::string>{"A1", "B1"}));
  s = scorer.Score({{"age", "70"}, {"color", "blue"}});
  EXPECT_EQ(*s.prediction, "high");
}

TEST(EndToEnd, TheStandardsCompoundRuleExample) {
  // The drug rule set of the PMML standard written with compound rules:
  // the standard gives drugA with confidence 0.32 for this case, from
  // RULE2 and RULE3 (drugA, weights 0.6 and 0.36) against RULE1 (drugB).
  std::ifstream in(std::string(TEST_DATA_DIR) + "/pmml/drug_compound_rules.pmml");
  std::stringstream text;
  text << in.rdbuf();
  auto model = Translate(text.str());
  ASSERT_NE(model, nullptr);
  CaseScorer scorer(*model);
  const Case patient = {{"BP", "HIGH"}, {"K", "0.0621"}, {"Age", "36"}, {"Na", "0.5023"}};
  Scored s = scorer.Score(patient);
  ASSERT_TRUE(s.prediction.has_value());
  EXPECT_EQ(*s.prediction, "drugA");
  EXPECT_DOUBLE_EQ(s.confidence, 0.32);
  EXPECT_EQ(s.ruleIds, (std::vector<std::string>{"RULE1", "RULE2", "RULE3"}));
  // The outer guard fails: no rule fires and the default drugY stands.
  Case low = patient;
  low["BP"] = "LOW";
  s = scorer.Score(low);
  EXPECT_EQ(*s.prediction, "drugY");
  EXPECT_TRUE(s.ruleIds.empty());
  // The inner guard fails: only RULE3 fires.
  Case older = patient;
  older["Age"] = "60";
  s = scorer.Score(older);
  EXPECT_EQ(*s.prediction, "drugA");
  EXPECT_DOUBLE_EQ(s.confidence, 0.36);
  EXPECT_EQ(s.ruleIds, std::vector<std::string>{"RULE3"});
}

}  // namespace
