// Split variables of continuous fields and the walk over compound
// predicates: one-rule documents translated end to end, the rule's split
// list compared with the expected descriptions (see support/split_description.h).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/pmml_test_support.h"
#include "tests/support/predicate_text.h"
#include "tests/support/split_description.h"

namespace {

using namespace testing_support;
using namespace predicate_text;
using split_description::DescribeRule;
using split_description::ErrorCase;
using split_description::ExpectErrors;
using split_description::ExpectSplits;
using split_description::SplitCase;
using Splits = std::vector<std::string>;

// The continuous fields a, b and c give "scale" splits with a range, the categorical color gives a
// "discrete" split with categories, and risk is the predicted field, whose values serve as rule
// scores.
const char* const kFields =
    "<DataField name=\"a\" optype=\"continuous\" dataType=\"double\"/>\n"
    "<DataField name=\"b\" optype=\"continuous\" dataType=\"double\"/>\n"
    "<DataField name=\"c\" optype=\"continuous\" dataType=\"double\"/>\n"
    "<DataField name=\"color\" optype=\"categorical\" dataType=\"string\">\n"
    "  <Value value=\"red\"/><Value value=\"green\"/><Value value=\"blue\"/></DataField>\n"
    "<DataField name=\"risk\" optype=\"categorical\" dataType=\"string\">\n"
    "  <Value value=\"low\"/><Value value=\"high\"/></DataField>\n";

// Wraps the rules in a complete document. The default score "low" is what a record gets when no
// rule fires, and firstHit makes the order of the rules matter.
std::string Doc(const std::string& rules) {
  return PmmlDocument(
      kFields,
      "<RuleSetModel functionName=\"classification\">\n<MiningSchema>"
      "<MiningField name=\"a\"/><MiningField name=\"b\"/><MiningField name=\"c\"/>"
      "<MiningField name=\"color\"/><MiningField name=\"risk\" usageType=\"predicted\"/>"
      "</MiningSchema>\n<RuleSet defaultScore=\"low\" defaultConfidence=\"0.5\">"
      "<RuleSelectionMethod criterion=\"firstHit\"/>\n" +
          rules + "</RuleSet>\n</RuleSetModel>\n");
}

// The predicate text goes in unchanged, so it may hold several sibling elements, such as "<True/>"
// followed by a simple predicate. The usual score "high" differs from the default score "low",
// which makes a fired rule visible in the prediction.
std::string Rule(const std::string& predicate, const std::string& id = "r1",
                 const std::string& score = "high") {
  return "<SimpleRule id=\"" + id + "\" score=\"" + score + "\" confidence=\"0.9\">" +
         predicate + "</SimpleRule>\n";
}

// In the expected texts a square bracket is a closed bound, a parenthesis an open one, and the
// number after @ the position. Lower and upper bounds are merged separately, whatever the
// operator: lessThan 3 with greaterThan 7 gives upper 3 and lower 7, hence (7,3) under "or" and
// "xor".
TEST(SplitVariables, RangeSplitsAndCompoundWalk) {
  // In the nested case the outer a takes position 0 although its lessThan 9 comes last, because
  // the members of one field on one level are gathered together. The a inside the nested "or" is a
  // split of its own, (3,inf) at 2, and is not narrowed by the outer (1,9).
  const std::vector<SplitCase> cases = {
      {"single member", P("a", "greaterThan", "5"), {"scale a (5,inf)@0"}},
      {"equal is a closed point", P("a", "equal", "3"), {"scale a [3,3]@0"}},
      {"and merges both bounds",
       Compound("and", P("a", "greaterThan", "5") + P("a", "lessOrEqual", "10")),
       {"scale a (5,10]@0"}},
      {"or merges the same way",
       Compound("or", P("a", "greaterThan", "5") + P("a", "lessOrEqual", "10")),
       {"scale a (5,10]@0"}},
      {"or keeps a reversed range",
       Compound("or", P("a", "lessThan", "3") + P("a", "greaterThan", "7")),
       {"scale a (7,3)@0"}},
      {"xor keeps a reversed range",
       Compound("xor", P("a", "lessThan", "3") + P("a", "greaterThan", "7")),
       {"scale a (7,3)@0"}},
      {"tie keeps the earlier closed bound",
       Compound("and", P("a", "greaterOrEqual", "5") + P("a", "greaterThan", "5")),
       {"scale a [5,inf)@0"}},
      {"tie keeps the earlier open bound",
       Compound("and", P("a", "greaterThan", "5") + P("a", "greaterOrEqual", "5")),
       {"scale a (5,inf)@0"}},
      {"notEqual leaves the range open", P("a", "notEqual", "4"), {"scale a (-inf,inf)@0"}},
      {"notEqual among bounds is passed over",
       Compound("and", P("a", "greaterThan", "1") + P("a", "notEqual", "4") +
                           P("a", "lessThan", "9")),
       {"scale a (1,9)@0"}},
      {"isMissing", P("a", "isMissing"), {"scale a (-inf,inf)@0 m=0"}},
      {"equal to the empty value asks for missing", P("a", "equal", ""),
       {"scale a (-inf,inf)@0 m=0"}},
      {"isMissing keeps the other members' bounds",
       Compound("or", P("a", "isMissing") + P("a", "lessThan", "2")),
       {"scale a (-inf,2)@0 m=0"}},
      // The lessThan 1 after isNotMissing is not read: under "and" it would
      // otherwise leave an empty range.
      {"isNotMissing ends the field's members",
       Compound("and", P("a", "greaterThan", "2") + P("a", "isNotMissing") +
                           P("a", "lessThan", "1")),
       {"scale a (2,inf)@0 m=-2"}},
      {"isNotMissing alone", P("a", "isNotMissing"), {"scale a (-inf,inf)@0 m=-2"}},
      {"one split per field and level, positions in finishing order",
       Compound("and", P("a", "greaterThan", "1") + P("b", "lessThan", "2") +
                           Compound("or", P("a", "greaterThan", "3") +
                                              P("c", "lessOrEqual", "4")) +
                           P("a", "lessThan", "9")),
       {"scale a (1,9)@0", "scale b (-inf,2)@1", "scale a (3,inf)@2", "scale c (-inf,4]@3"}},
      {"True and False members are not walked",
       Compound("and", "<True/>" + P("a", "greaterThan", "1") + "<False/>" +
                           P("b", "lessThan", "2")),
       {"scale a (1,inf)@0", "scale b (-inf,2)@1"}},
      {"simple predicate after a set predicate on the field adds nothing",
       Compound("and", Set("color", "isIn", "string", "red") + P("color", "equal", "blue")),
       {"discrete color {'red'@0}"}},
      {"set predicate on a continuous field has no split",
       Compound("and", P("b", "lessThan", "2") + Set("a", "isIn", "real", "1 2")),
       {"scale b (-inf,2)@0"}},
  };
  ExpectSplits(cases, [](const std::string& predicate) { return Doc(Rule(predicate)); });
  // Every element written with a namespace prefix: the same splits.
  ExpectSplits(cases, [](const std::string& predicate) {
    // The expected texts are reused unchanged, so finding elements must not depend on how their
    // names are prefixed.
    return PrefixedCopy(Doc(Rule(predicate)));
  });
}

TEST(SplitVariables, RulePredicatesAndNeutralMembers) {
  // A predicate of a kind without a split does not stop the rule; True
  // beside a predicate builds no split of its own.
  auto model = Translate(Doc(Rule(Set("a", "isIn", "real", "1 2"), "r1") +
                             Rule("<True/>" + P("b", "lessOrEqual", "3"), "r2") +
                             Rule("<True/>", "r3") +
                             // A member without a split ends the walk of its
                             // compound, yet the compound keeps both its members.
                             Rule(Compound("and", Set("a", "isIn", "real", "1 2") +
                                                      P("b", "lessOrEqual", "3")),
                                  "r4")));
  ASSERT_NE(model, nullptr);
  // One outer entry holds all four rules, so the indexes 0 to 3 below stand for r1 to r4.
  ASSERT_EQ(model->GetSimpleRules().size(), 1u);
  ASSERT_EQ(model->GetSimpleRules()[0].size(), 4u);
  EXPECT_EQ(DescribeRule(*model, 0), Splits{});
  // True comes first in r2 but uses up no position, so the split of b is still at 0.
  EXPECT_EQ(DescribeRule(*model, 1), Splits{"scale b (-inf,3]@0"});
  EXPECT_EQ(DescribeRule(*model, 2), Splits{});
  // The set predicate on a comes first in r4, so the walk ends before it reaches b. With b in
  // front, as in the last case of the test above, the split of b is kept.
  EXPECT_EQ(DescribeRule(*model, 3), Splits{});
}

TEST(SplitVariables, Errors) {
  using T = PMMLModelTags;
  // Several rows mirror accepted cases above. The reversed range 7 to 3 passes under "or" but
  // fails under "and", also when that "and" sits inside an "or". An empty value is accepted with
  // equal and refused with greaterThan. On color, set then simple is accepted, simple then set is
  // not. True and False do not count as members, so a compound with one other predicate is
  // refused.
  const std::vector<ErrorCase> cases = {
      {"empty range under and",
       Compound("and", P("a", "lessThan", "3") + P("a", "greaterThan", "7")), 260157, {"a"}},
      // The split of b is already in the list when a's range fails.
      {"empty range after a finished split",
       Compound("and", P("b", "greaterThan", "1") + P("a", "lessThan", "3") +
                           P("a", "greaterThan", "7")),
       260157, {"a"}},
      {"empty range in a nested level",
       Compound("or", P("b", "greaterThan", "1") +
                          Compound("and", P("a", "lessThan", "3") + P("a", "greaterThan", "7"))),
       260157, {"a"}},
      {"empty value with greaterThan", P("a", "greaterThan", ""), 260171,
       {T::XML_ATT_OPERATOR, T::XML_VAL_OPERATOR_EQUAL}},
      {"value with isMissing", P("a", "isMissing", "3"), 260212,
       {T::XML_ATT_VALUE, T::XML_VAL_OPERATOR_ISMISSING}},
      {"empty value with isMissing", P("a", "isMissing", ""), 260212,
       {T::XML_ATT_VALUE, T::XML_VAL_OPERATOR_ISMISSING}},
      {"value with isNotMissing", P("a", "isNotMissing", "3"), 260212,
       {T::XML_ATT_VALUE, T::XML_VAL_OPERATOR_ISNOTMISSING}},
      {"set predicate after a simple one on the field",
       Compound("and", P("color", "equal", "red") + Set("color", "isIn", "string", "blue")),
       260272, {"color", T::XML_ELE_RULESET_RULE}},
      {"one member and True",
       Compound("and", P("a", "greaterThan", "1") + "<True/>"), 260176,
       {T::XML_ELE_PREDICATE, T::XML_ELE_COMPOUNDPREDICATE}},
      {"nested compound with one member",
       Compound("and", P("b", "greaterThan", "1") +
                           Compound("or", P("a", "greaterThan", "1") + "<False/>")),
       260176, {T::XML_ELE_PREDICATE, T::XML_ELE_COMPOUNDPREDICATE}},
  };
  ExpectErrors(cases, [](const std::string& predicate) { return Doc(Rule(predicate)); });
  // The expected strings carry no prefix: the message must name the same things for a prefixed
  // document.
  ExpectErrors(cases, [](const std::string& predicate) {
    return PrefixedCopy(Doc(Rule(predicate)));
  });
}

TEST(SplitVariables, ScoringIgnoresSplits) {
  // Rules whose predicates carry reversed, open and missing-value splits
  // score by their conditions alone.
  const std::string rules =
      Rule(Compound("or", P("a", "lessThan", "3") + P("a", "greaterThan", "7")), "outside") +
      Rule(Compound("and", P("a", "greaterOrEqual", "3") + P("a", "notEqual", "5") +
                               P("b", "isMissing")),
           "middle") +
      Rule(Compound("and", P("b", "isNotMissing") + P("color", "equal", "red")), "red", "low");
  auto model = Translate(Doc(rules));
  ASSERT_NE(model, nullptr);
  // Makes sure the reversed range really is in the rule before scoring. No number lies above 7 and
  // below 3, so if scoring used the split, "outside" could not fire.
  ASSERT_EQ(DescribeRule(*model, 0), Splits{"scale a (7,3)@0"});

  // A field left out of `fields` is missing for that record; an empty `fired` means that the
  // default score applies.
  struct ScoreCase {
    std::map<std::string, std::string> fields;
    const char* prediction;
    std::vector<std::string> fired;
  };
  // With a = 4 and b absent, "outside" fails and "middle" holds, since 4 >= 3, 4 is not 5 and b is
  // missing. With a = 5 the notEqual fails and the default "low" remains. With b = 1 "middle"
  // fails, and color decides whether "red" fires.
  const std::vector<ScoreCase> cases = {
      {{{"a", "1"}, {"b", "0"}}, "high", {"outside"}},
      {{{"a", "8"}}, "high", {"outside"}},
      {{{"a", "4"}}, "high", {"middle"}},
      {{{"a", "5"}}, "low", {}},
      {{{"a", "4"}, {"b", "1"}, {"color", "red"}}, "low", {"red"}},
      {{{"a", "4"}, {"b", "1"}, {"color", "blue"}}, "low", {}},
  };
  // One scorer serves all records, so values must not carry over: the first row sets b to 0, and
  // the third needs b to be missing again for "middle" to fire.
  CaseScorer scorer(*model);
  for (size_t i = 0; i < cases.size(); ++i) {
    const ScoreCase& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    Scored s = scorer.Score(c.fields);
    // Status 0 is expected even where no rule fires, since the default score still gives a
    // prediction.
    EXPECT_EQ(s.status, 0);
    ASSERT_TRUE(s.prediction.has_value());
    EXPECT_EQ(*s.prediction, c.prediction);
    // The last two rows both predict "low", one from rule "red" and one from the default; only the
    // list of fired rules tells them apart.
    EXPECT_EQ(s.ruleIds, c.fired);
  }
}

}  // namespace
