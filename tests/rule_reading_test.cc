// SimpleRule elements as rule records: attributes, predicates handed to the
// model, score distributions and extension properties.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/data_fields.h"
#include "tests/support/pmml_test_support.h"

namespace {

using namespace testing_support;

// These fields back the documents built below. The name risk is the default target, and grade
// becomes the target in the one test that needs distribution values read as numbers.
const std::string kFields = NumberField("x") + RiskField() +
                            CategoryField("grade", {"1", "2"}, "categorical", "integer");

// Being a char pointer, this cannot be joined to a string literal with +, as that would add two
// pointers. Expressions that start with a literal therefore wrap it in std::string first.
const char* const kPredicate =
    "<SimplePredicate field=\"x\" operator=\"greaterThan\" value=\"1\"/>";

// Puts the rules text inside the RuleSet of a classification model. Both arguments are inserted as
// raw XML, so they must already be well formed, and target has to name a field from kFields.
std::string Doc(const std::string& rules, const std::string& target = "risk") {
  return PmmlDocument(kFields,
                      "<RuleSetModel functionName=\"classification\"><MiningSchema>"
                      "<MiningField name=\"x\"/><MiningField name=\"" +
                          target + "\" usageType=\"predicted\"/></MiningSchema><RuleSet>" + rules +
                          "</RuleSet></RuleSetModel>");
}

// Returns the rule records of the first rule set; at(0) throws if the model has no entry, instead
// of reading past the end. The result is a reference, so use it only while the model is alive.
const std::vector<SimpleRule*>& RulesOf(const RuleSetModel& model) {
  return model.GetSimpleRules().at(0);
}

// The nesting is flattened: inner takes the place of its CompoundRule between a and b. A later
// consumer can rely on list position alone to recover the document order.
TEST(RuleReading, RulesKeepDocumentOrderAcrossCompoundRules) {
  auto model = Translate(Doc(std::string("<SimpleRule id=\"a\" score=\"low\">") + kPredicate +
                             "</SimpleRule>" + "<CompoundRule>" + kPredicate +
                             "<SimpleRule id=\"inner\" score=\"high\"><True/></SimpleRule>"
                             "</CompoundRule>" +
                             "<ScoreDistribution value=\"low\" recordCount=\"1\"/>" +
                             "<SimpleRule id=\"b\" score=\"high\"><False/></SimpleRule>"));
  // ASSERT_NE leaves the test on failure, so a null model is never dereferenced by the checks that
  // follow.
  ASSERT_NE(model, nullptr);
  // Three records come from five children: neither the CompoundRule itself nor the
  // ScoreDistribution placed directly in the RuleSet adds one.
  ASSERT_EQ(RulesOf(*model).size(), 3u);
  EXPECT_EQ(RulesOf(*model)[0]->GetRuleID(), "a");
  EXPECT_EQ(RulesOf(*model)[1]->GetRuleID(), "inner");
  EXPECT_EQ(RulesOf(*model)[2]->GetRuleID(), "b");
  // The nested rule is one compiled rule: its own predicate under the
  // compound rule's guard, which holds the compound rule's predicate once.
  const RuleSetModel::ST_RuleSet& compiled = *model->GetCompiledRuleSets().at(0);
  // The size is asserted before indexing, since an out-of-range index on a vector is undefined
  // behaviour rather than a test failure.
  ASSERT_EQ(compiled.rules.size(), 3u);
  EXPECT_EQ(compiled.rules[1].ruleID, "inner");
  // The inner rule has True as its own predicate, which is stored as the constant 1. The compound
  // rule's condition is not merged into it and is found through the guard.
  EXPECT_EQ(compiled.rules[1].constResult, 1);
  // The guard is an index into compiled.guards, with -1 for none. Rules a and b stand outside the
  // compound rule, so they carry -1 while inner refers to entry 0.
  EXPECT_EQ(compiled.rules[1].guard, 0);
  EXPECT_EQ(compiled.rules[0].guard, -1);
  EXPECT_EQ(compiled.rules[2].guard, -1);
  ASSERT_EQ(compiled.guards.size(), 1u);
  // The compound rule is not nested in another one, so its guard has no parent.
  EXPECT_EQ(compiled.guards[0].parent, -1);
  EXPECT_EQ(compiled.guards[0].condition.boolOperator, ScorePredicate::kAnd);
  ASSERT_EQ(compiled.guards[0].condition.conditions.size(), 1u);
  // The 1.0 is the value attribute of kPredicate, which shows that the guard holds the compound
  // rule's condition.
  EXPECT_EQ(compiled.guards[0].condition.conditions[0].value, 1.0);
}

TEST(RuleReading, AttributesAndTheirDefaults) {
  struct Row {
    // Pasted directly after the element name, so text that is not empty has to begin with a space.
    std::string attributes;
    std::string id;
    std::string score;
    double recordCount;
    double nbCorrect;
    double confidence;
    double weight;
  };
  // An absent attribute and an empty one must give the same result. The counts default to -1 and
  // not 0, so a missing count stays distinguishable from a count of zero.
  const std::vector<Row> rows = {
      {" id=\"r1\" score=\"high\" recordCount=\"40\" nbCorrect=\"30\" confidence=\"0.75\" "
       "weight=\"2\"",
       "r1", "high", 40.0, 30.0, 0.75, 2.0},
      // Missing or empty: empty identifier, -1 counts, 0 confidence and weight.
      {" score=\"low\"", "", "low", -1.0, -1.0, 0.0, 0.0},
      {" id=\"\" score=\"\" recordCount=\"\" nbCorrect=\"\" confidence=\"\" weight=\"\"", "", "",
       -1.0, -1.0, 0.0, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attributes);
    auto model =
        Translate(Doc("<SimpleRule" + row.attributes + ">" + kPredicate + "</SimpleRule>"));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(RulesOf(*model).size(), 1u);
    const SimpleRule* rule = RulesOf(*model)[0];
    EXPECT_EQ(rule->GetRuleID(), row.id);
    // Without a RuleLabel extension the label falls back to the identifier, even when that is
    // empty.
    EXPECT_EQ(rule->GetRuleLabel(), row.id);
    EXPECT_EQ(rule->GetScoreValue(), row.score);
    EXPECT_EQ(rule->GetRecordCountValue(), row.recordCount);
    EXPECT_EQ(rule->GetnbCorrectValue(), row.nbCorrect);
    EXPECT_EQ(rule->GetRuleConfidence(), row.confidence);
    EXPECT_EQ(rule->GetRuleWeight(), row.weight);
    // The target name comes from the mining field marked as predicted, not from an attribute of
    // the rule.
    EXPECT_EQ(rule->GetTargetVariableName(), "risk");
  }
}

// Both forms of a document must fail with the same code and arguments. The expected element names
// have no prefix, so they have to be reported that way for the prefixed copy too.
TEST(RuleReading, Errors) {
  struct Row {
    const char* what;
    std::string rules;
    long code;
    std::vector<std::string> arguments;  // the first ones only
  };
  // True does not count towards the limit of one predicate: the second row fails at the predicate
  // after the set predicate. In both rows the first argument is SimplePredicate, although a
  // compound or set predicate is also involved, so it does not tell which kinds were combined.
  const std::vector<Row> rows = {
      {"second predicate",
       std::string("<SimpleRule id=\"r\" score=\"low\">") + kPredicate +
           "<CompoundPredicate booleanOperator=\"and\">" + kPredicate + kPredicate +
           "</CompoundPredicate></SimpleRule>",
       260272,
       {"SimplePredicate", "SimpleRule"}},
      {"second predicate after True",
       std::string("<SimpleRule score=\"low\"><True/><SimpleSetPredicate field=\"risk\" "
                   "booleanOperator=\"isIn\"><Array type=\"string\">low</Array>"
                   "</SimpleSetPredicate>") +
           kPredicate + "</SimpleRule>",
       260272,
       {"SimplePredicate", "SimpleRule"}},
      // A failing rule ends the translation: the rules before it are
      // released with the model.
      {"missing score",
       std::string("<SimpleRule id=\"ok\" score=\"low\">") + kPredicate +
           "</SimpleRule><SimpleRule id=\"bad\">" + kPredicate + "</SimpleRule>",
       kErrMissingAttribute,
       {"score"}},
      {"distribution without value",
       std::string("<SimpleRule score=\"low\">") + kPredicate +
           "<ScoreDistribution recordCount=\"3\"/></SimpleRule>",
       kErrMissingAttribute,
       {"value"}},
      {"predicate on an unknown field",
       "<SimpleRule score=\"low\"><SimplePredicate field=\"nope\" operator=\"equal\" "
       "value=\"1\"/></SimpleRule>",
       kErrUnknownField,
       {"nope"}},
  };
  for (const Row& row : rows) {
    for (bool prefixed : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (prefixed ? ", prefixed" : ""));
      ZTException e =
          TranslateError(prefixed ? PrefixedCopy(Doc(row.rules)) : Doc(row.rules));
      EXPECT_EQ(e.GetErrorCode(), row.code);
      // Further arguments are allowed, but at least the expected number must be there before the
      // loop indexes them.
      ASSERT_GE(e.GetArguments().size(), row.arguments.size());
      for (size_t i = 0; i < row.arguments.size(); ++i)
        EXPECT_EQ(e.GetArguments()[i], row.arguments[i]);
    }
  }
}

// True and False may stand beside a predicate without an error, and each becomes a compiled rule
// of its own under the same identifier. One record can thus match zero, one or several compiled
// rules, so an index into one list must not be used for the other.
TEST(RuleReading, EachPredicateHandedOverBecomesACompiledRule) {
  struct Row {
    const char* what;
    std::string children;
    size_t compiled;
  };
  const std::vector<Row> rows = {
      {"predicate and True", std::string(kPredicate) + "<True/>", 2},
      {"True, predicate, False", std::string("<True/>") + kPredicate + "<False/>", 3},
      {"no predicate at all", "<ScoreDistribution value=\"low\" recordCount=\"2\"/>", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto model =
        Translate(Doc("<SimpleRule id=\"r\" score=\"high\">" + row.children + "</SimpleRule>"));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(RulesOf(*model).size(), 1u);  // the record is kept either way
    const auto& sets = model->GetCompiledRuleSets();
    // A rule set that compiled to nothing may show up as an empty list or as a null entry, and
    // both count as zero. The || binds tighter than the conditional, so sets[0] is dereferenced
    // only after both checks.
    const size_t compiled = sets.empty() || sets[0] == nullptr ? 0 : sets[0]->rules.size();
    EXPECT_EQ(compiled, row.compiled);
    for (size_t i = 0; i < compiled; ++i) EXPECT_EQ(sets[0]->rules[i].ruleID, "r");
  }
}

// A fraction is the entry's count divided by the rule's count, which is first truncated and then
// raised to at least 1. For example, 4.9 becomes 4, so 2 gives 0.5, while 0.5 leads to a divisor
// of 1, so 3 gives 3.0. Fractions can therefore exceed 1.
TEST(RuleReading, ScoreDistributionFractions) {
  struct Row {
    const char* what;
    std::string ruleCount;  // the rule's recordCount attribute, "" for none
    // A vector of pairs keeps the order and allows a repeated value. With counts 30, 10 and 10 the
    // sum is 50, and the two low entries stay separate at 0.6 and 0.2.
    std::vector<std::pair<std::string, double>> counts;
    std::vector<double> fractions;
  };
  const std::vector<Row> rows = {
      {"divided by the rule's count", "200", {{"low", 50}, {"high", 150}}, {0.25, 0.75}},
      {"a count below one divides by one", "0.5", {{"low", 3}}, {3.0}},
      {"the count is truncated", "4.9", {{"low", 2}}, {0.5}},
      // Without a usable rule count the entries are shares of their sum.
      {"no rule count", "", {{"low", 30}, {"high", 10}, {"low", 10}}, {0.6, 0.2, 0.2}},
      {"negative rule count", "-5", {{"low", 1}, {"high", 3}}, {0.25, 0.75}},
      {"counts summing to zero", "", {{"low", 0}, {"high", 0}}, {0.0, 0.0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string children = kPredicate;
    for (const auto& c : row.counts) {
      // The probability of 0.9 matches none of the expected fractions, so a result taken from that
      // attribute instead of the counts would fail.
      children += "<ScoreDistribution value=\"" + c.first + "\" recordCount=\"" +
                  std::to_string(c.second) + "\" probability=\"0.9\"/>";
    }
    // An empty ruleCount drops the attribute entirely instead of writing an empty one.
    const std::string count = row.ruleCount.empty() ? "" : " recordCount=\"" + row.ruleCount + "\"";
    auto model =
        Translate(Doc("<SimpleRule score=\"low\"" + count + ">" + children + "</SimpleRule>"));
    ASSERT_NE(model, nullptr);
    const auto& entries = RulesOf(*model)[0]->GetAllValuePercent();
    ASSERT_EQ(entries.size(), row.counts.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].first->GetKind(), ScoreValue::kStringValue);
      EXPECT_EQ(entries[i].first->GetString(), row.counts[i].first);
      // Quotients such as 30 / 50 need not be exact in binary, so the comparison tolerates a few
      // units of rounding.
      EXPECT_DOUBLE_EQ(entries[i].second, row.fractions[i]);
    }
  }
}

// With grade as target, whose storage is integer, the text 2.0 has to arrive as a number and not
// as a string. Its fraction is 1 / 4 = 0.25.
TEST(RuleReading, DistributionValuesFollowTheTargetsStorage) {
  auto model =
      Translate(Doc(std::string("<SimpleRule score=\"2\" recordCount=\"4\">") + kPredicate +
                        "<ScoreDistribution value=\"2.0\" recordCount=\"1\"/></SimpleRule>",
                    "grade"));
  ASSERT_NE(model, nullptr);
  const auto& entries = RulesOf(*model)[0]->GetAllValuePercent();
  ASSERT_EQ(entries.size(), 1u);
  // The kind is checked before the number is read, since the string entries of the risk target
  // have a different kind.
  EXPECT_EQ(entries[0].first->GetKind(), ScoreValue::kNumericValue);
  EXPECT_EQ(entries[0].first->GetDouble(), 2.0);
  EXPECT_DOUBLE_EQ(entries[0].second, 0.25);
  // A numeric target needs numbers.
  EXPECT_EQ(
      TranslateError(Doc(std::string("<SimpleRule score=\"2\">") + kPredicate +
                             "<ScoreDistribution value=\"two\" recordCount=\"1\"/></SimpleRule>",
                         "grade"))
          .GetErrorCode(),
      kErrBadNumber);
}

// Extensions are applied in document order on top of the defaults: the identifier as label,
// enabled, and direction up. An extension that has no value, no name or an unknown name changes
// nothing.
TEST(RuleReading, ExtensionsSetLabelDisabledAndDirection) {
  struct Row {
    std::string extensions;
    std::string label;
    bool disabled;
    SimpleRule::SearchDirection direction;
  };
  // Values are matched exactly, so TRUE does not disable a rule. An empty RuleLabel is ignored and
  // leaves the identifier as the label.
  const std::vector<Row> rows = {
      {"", "r", false, SimpleRule::kUp},
      {"<Extension name=\"RuleLabel\" value=\"big x\"/>", "big x", false, SimpleRule::kUp},
      {"<Extension name=\"RuleLabel\" value=\"\"/><Extension name=\"RuleLabel\"/>", "r", false,
       SimpleRule::kUp},
      {"<Extension name=\"RuleDisabled\" value=\"true\"/>", "r", true, SimpleRule::kUp},
      {"<Extension name=\"RuleDisabled\" value=\"TRUE\"/><Extension name=\"RuleDisabled\"/>", "r",
       false, SimpleRule::kUp},
      {"<Extension name=\"SearchDirection\" value=\"down\"/>", "r", false, SimpleRule::kDown},
      // A later direction overrides; an unknown one leaves it as it was.
      {"<Extension name=\"SearchDirection\" value=\"down\"/>"
       "<Extension name=\"SearchDirection\" value=\"up\"/>",
       "r", false, SimpleRule::kUp},
      {"<Extension name=\"SearchDirection\" value=\"down\"/>"
       "<Extension name=\"SearchDirection\" value=\"sideways\"/>",
       "r", false, SimpleRule::kDown},
      {"<Extension name=\"Other\" value=\"true\"/><Extension value=\"down\"/>", "r", false,
       SimpleRule::kUp},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.extensions);
    auto model = Translate(
        Doc("<SimpleRule id=\"r\" score=\"low\">" + row.extensions + kPredicate + "</SimpleRule>"));
    ASSERT_NE(model, nullptr);
    const SimpleRule* rule = RulesOf(*model)[0];
    EXPECT_EQ(rule->GetRuleLabel(), row.label);
    // A label never overwrites the identifier; the two are kept apart.
    EXPECT_EQ(rule->GetRuleID(), "r");
    EXPECT_EQ(rule->IsDisabled(), row.disabled);
    EXPECT_EQ(rule->GetSearchDirection(), row.direction);
  }
  // A rule without an identifier can still get a label.
  auto model = Translate(Doc(std::string("<SimpleRule score=\"low\"><Extension name=\"RuleLabel\" "
                                         "value=\"named\"/>") +
                             kPredicate + "</SimpleRule>"));
  ASSERT_NE(model, nullptr);
  // The fallback works in one direction only: a label does not fill in a missing identifier.
  EXPECT_EQ(RulesOf(*model)[0]->GetRuleID(), "");
  EXPECT_EQ(RulesOf(*model)[0]->GetRuleLabel(), "named");
}

}  // namespace
