// Split variables of ordinal and nominal fields and of set predicates:
// one-rule documents translated end to end, the rule's split list compared
// with the expected descriptions (see support/split_description.h).
#include <gtest/gtest.h>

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

// size and level are ordinal (string and number categories), color and code
// nominal; tier and mark (ordinal, nominal) hold the empty text as a category.
const char* const kFields =
    "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/>\n"
    "<DataField name=\"size\" optype=\"ordinal\" dataType=\"string\">\n"
    "  <Value value=\"low\"/><Value value=\"mid\"/><Value value=\"high\"/></DataField>\n"
    "<DataField name=\"level\" optype=\"ordinal\" dataType=\"integer\">\n"
    "  <Value value=\"1\"/><Value value=\"2\"/><Value value=\"3\"/></DataField>\n"
    "<DataField name=\"color\" optype=\"categorical\" dataType=\"string\">\n"
    "  <Value value=\"red\"/><Value value=\"green\"/><Value value=\"blue\"/></DataField>\n"
    "<DataField name=\"code\" optype=\"categorical\" dataType=\"integer\">\n"
    "  <Value value=\"10\"/><Value value=\"20\"/><Value value=\"1234567\"/></DataField>\n"
    "<DataField name=\"tier\" optype=\"ordinal\" dataType=\"string\">\n"
    "  <Value value=\"\"/><Value value=\"t1\"/><Value value=\"t2\"/></DataField>\n"
    "<DataField name=\"mark\" optype=\"categorical\" dataType=\"string\">\n"
    "  <Value value=\"\"/><Value value=\"x\"/></DataField>\n"
    "<DataField name=\"risk\" optype=\"categorical\" dataType=\"string\">\n"
    "  <Value value=\"low\"/><Value value=\"high\"/></DataField>\n";

// Wraps one predicate in a complete document whose only rule is r1, so the split list holds
// nothing but what that predicate produced. The text goes in as raw XML: it must be well formed
// and already escaped, as the isIn row with &quot;green&quot; is. Both tables of expected splits
// and the error table pass this function along rather than finished documents.
std::string Doc(const std::string& predicate) {
  std::string fields;
  // These names repeat the ones declared in kFields, without risk, which is added below as the
  // predicted field. A field added to kFields for a new case has to be named here too before it is
  // an input of the model.
  for (const char* name : {"x", "size", "level", "color", "code", "tier", "mark"}) {
    fields += std::string("<MiningField name=\"") + name + "\"/>";
  }
  // The scores high and low must stay categories of risk in kFields, since the rule and the
  // default predict that field.
  return PmmlDocument(
      kFields,
      "<RuleSetModel functionName=\"classification\">\n<MiningSchema>" + fields +
          "<MiningField name=\"risk\" usageType=\"predicted\"/></MiningSchema>\n"
          "<RuleSet defaultScore=\"low\"><RuleSelectionMethod criterion=\"firstHit\"/>\n"
          "<SimpleRule id=\"r1\" score=\"high\">" +
          predicate + "</SimpleRule>\n</RuleSet>\n</RuleSetModel>\n");
}

// Categories are numbered from 0 in the order kFields declares them, so for size low is 0, mid is
// 1 and high is 2. Each comparison narrows the range idx first..last, and the members of an "and"
// narrow the same one: lessOrEqual mid gives 0..1, greaterOrEqual mid gives 1..2, together 1..1.
// Reordering the Value elements changes the expected numbers.
TEST(CategoricalSplits, OrdinalIndexRanges) {
  // Bounds that are valid singly may cross: greaterThan mid starts at 2, lessThan mid ends at 0,
  // and 2..0 with no values is expected, not an error. An empty value means missing (m=0) only
  // where the field does not declare it: size gives m=0, while tier, with the empty text as
  // category 0, gives 0..0.
  const std::vector<SplitCase> cases = {
      {"greaterThan", P("size", "greaterThan", "low"),
       {"discrete size {'mid'@0,'high'@0} idx 1..2"}},
      {"lessThan", P("size", "lessThan", "high"), {"discrete size {'low'@0,'mid'@0} idx 0..1"}},
      {"equal", P("size", "equal", "high"), {"discrete size {'high'@0} idx 2..2"}},
      {"two bounds meet on one category",
       Compound("and", P("size", "lessOrEqual", "mid") + P("size", "greaterOrEqual", "mid")),
       {"discrete size {'mid'@0} idx 1..1"}},
      {"notEqual does not narrow", P("size", "notEqual", "mid"),
       {"discrete size {'low'@0,'mid'@0,'high'@0} idx 0..2"}},
      {"bounds that cross leave no value",
       Compound("and", P("size", "greaterThan", "mid") + P("size", "lessThan", "mid")),
       {"discrete size {} idx 2..0"}},
      {"isMissing records neither range nor values",
       Compound("or", P("size", "isMissing") + P("size", "greaterThan", "low")),
       {"discrete size {} m=0"}},
      {"isNotMissing keeps every category", P("size", "isNotMissing"),
       {"discrete size {'low'@0,'mid'@0,'high'@0} idx 0..2 m=-2"}},
      {"empty value that is no category asks for missing", P("size", "equal", ""),
       {"discrete size {} m=0"}},
      {"empty value on a numeric ordinal field", P("level", "lessThan", ""),
       {"discrete level {} m=0"}},
      {"numeric categories", P("level", "greaterThan", "1"),
       {"discrete level {2@0,3@0} idx 1..2"}},
      {"numeric value compared as a number", P("level", "lessOrEqual", "2.0"),
       {"discrete level {1@0,2@0} idx 0..1"}},
      {"empty text as a category", P("tier", "equal", ""), {"discrete tier {''@0} idx 0..0"}},
      {"empty category inside the range",
       Compound("and", P("tier", "lessThan", "t2") + P("tier", "greaterOrEqual", "")),
       {"discrete tier {''@0,'t1'@0} idx 0..1"}},
  };
  ExpectSplits(cases, Doc);
}

// Nominal splits carry values but no index range, and so does a set predicate on the ordinal size.
// The list does not tell equal from notEqual, since both name the same value. An isIn list follows
// the array, whereas isNotIn gives the remaining categories in declared order. Unlike the ordinal
// rows, isMissing here keeps the value beside it.
TEST(CategoricalSplits, NominalValuesAndSetPredicates) {
  // The number after @ is the split's place in the rule's list, not the member's place in the
  // compound: blue is the second member of its "or" yet stands at @0, because both members share
  // one split. The category 1234567 has seven digits, so a description that rounded numbers to six
  // significant digits would fail its row. The two values of mark are accepted only because the
  // empty one is not counted; red with blue is an error in the next test.
  const std::vector<SplitCase> cases = {
      {"equal", P("color", "equal", "red"), {"discrete color {'red'@0}"}},
      {"notEqual names the same value", P("color", "notEqual", "red"),
       {"discrete color {'red'@0}"}},
      {"numeric value", P("code", "equal", "20"), {"discrete code {20@0}"}},
      {"empty value asks for missing", P("color", "equal", ""), {"discrete color {} m=0"}},
      {"empty value on a numeric field", P("code", "equal", ""), {"discrete code {} m=0"}},
      {"isMissing beside a value",
       Compound("or", P("color", "isMissing") + P("color", "equal", "blue")),
       {"discrete color {'blue'@0} m=0"}},
      {"isNotMissing", P("color", "isNotMissing"), {"discrete color {} m=-2"}},
      {"empty category is listed but not counted as a value",
       Compound("or", P("mark", "equal", "") + P("mark", "equal", "x")),
       {"discrete mark {''@0,'x'@0}"}},
      {"isIn keeps array order", Set("color", "isIn", "string", "blue red"),
       {"discrete color {'blue'@0,'red'@0}"}},
      {"isIn with a quoted entry", Set("color", "isIn", "string", "&quot;green&quot;"),
       {"discrete color {'green'@0}"}},
      {"isNotIn lists the other categories", Set("color", "isNotIn", "string", "red"),
       {"discrete color {'green'@0,'blue'@0}"}},
      {"int array gives numbers", Set("code", "isIn", "int", "20 10"),
       {"discrete code {20@0,10@0}"}},
      {"real array gives numbers", Set("code", "isIn", "real", "10.0"), {"discrete code {10@0}"}},
      {"isNotIn keeps the categories' own numbers", Set("code", "isNotIn", "int", "10"),
       {"discrete code {20@0,1234567@0}"}},
      {"set predicate on an ordinal field", Set("size", "isIn", "string", "high low"),
       {"discrete size {'high'@0,'low'@0}"}},
      {"mixed kinds in one compound, positions in order",
       Compound("and", P("x", "greaterThan", "1") + P("size", "lessThan", "high") +
                           Set("color", "isIn", "string", "red") + P("code", "equal", "10")),
       {"scale x (1,inf)@0", "discrete size {'low'@1,'mid'@1} idx 0..1",
        "discrete color {'red'@2}", "discrete code {10@3}"}},
  };
  ExpectSplits(cases, Doc);
}

// A single comparison that leaves no category is refused, unlike two bounds that cross:
// greaterThan high would have to start at index 3 of a field that ends at 2. Values are checked
// even where they would not narrow anything, as level notEqual 7 shows.
TEST(CategoricalSplits, Errors) {
  using T = PMMLModelTags;
  // Each row gives the expected error code, then the texts that identify the offending value,
  // attribute or field. With isMissing and isNotMissing the mere presence of a value attribute is
  // the error, even when it is empty or a declared category. An empty nominal value asks for
  // missing only with equal, so greaterThan gets its own code. One unknown entry is enough to
  // refuse a whole array.
  const std::vector<ErrorCase> cases = {
      {"greaterThan the last category", P("size", "greaterThan", "high"), 260224,
       {"greaterThan", "size"}},
      {"lessThan the first category", P("size", "lessThan", "low"), 260224,
       {"lessThan", "size"}},
      {"ordinal value outside the categories", P("size", "equal", "huge"), 260127,
       {"huge", "size"}},
      {"numeric ordinal value outside the categories", P("level", "notEqual", "7"), 260127,
       {"7", "level"}},
      {"empty category outside the narrowed range",
       Compound("and", P("tier", "greaterThan", "t1") + P("tier", "equal", "")), 260157,
       {"tier"}},
      {"two nominal values",
       Compound("or", P("color", "equal", "red") + P("color", "equal", "blue")), 260157,
       {"color"}},
      {"nominal value not of the field", P("color", "equal", "purple"), 260152,
       {"purple", T::XML_ATT_VALUE}},
      {"numeric nominal value not of the field", P("code", "equal", "30"), 260152,
       {"30", T::XML_ATT_VALUE}},
      {"empty nominal value with greaterThan", P("color", "greaterThan", ""), 260171,
       {T::XML_ATT_OPERATOR, T::XML_VAL_OPERATOR_EQUAL}},
      {"value with isNotMissing", P("size", "isNotMissing", "mid"), 260212,
       {T::XML_ATT_VALUE, T::XML_VAL_OPERATOR_ISNOTMISSING}},
      {"empty value with isMissing", P("color", "isMissing", ""), 260212,
       {T::XML_ATT_VALUE, T::XML_VAL_OPERATOR_ISMISSING}},
      {"isIn entry not of the field", Set("color", "isIn", "string", "red purple"), 260152,
       {"purple", T::XML_ATT_VALUE}},
      {"isIn number not of the field", Set("code", "isIn", "int", "10 30"), 260152,
       {"30", T::XML_ATT_VALUE}},
      {"array type outside string, real and int", Set("color", "isIn", "date", "red"), 260153,
       {"date", T::XML_ATT_TYPE, "color"}},
      // The split of x is in the list when the later member fails.
      {"error after a finished split",
       Compound("and", P("x", "greaterThan", "1") + P("size", "greaterThan", "high")), 260224,
       {"greaterThan", "size"}},
  };
  ExpectErrors(cases, Doc);
}

}  // namespace
