// Predicate parsing onto the value scale, Array entries and Remove.
#include <gtest/gtest.h>

#include "host/translation_framework.h"

namespace {

using namespace KVZantor_931;

// The fields cover the different ways a value is read. "age" is a free number; "colour" has codes
// 0 and 1 and a declared missing text; "blank" has the empty text as a category, with code 1;
// "flag" is boolean without declared values.
const char kFields[] =
    "<DataField name=\"age\" optype=\"continuous\" dataType=\"double\"/>"
    "<DataField name=\"colour\" optype=\"categorical\" dataType=\"string\">"
    "<Value value=\"red\"/><Value value=\"blue\"/><Value value=\"NA\" property=\"missing\"/>"
    "</DataField>"
    "<DataField name=\"blank\" optype=\"categorical\" dataType=\"string\">"
    "<Value value=\"x\"/><Value value=\"\"/></DataField>"
    "<DataField name=\"flag\" optype=\"categorical\" dataType=\"boolean\"/>";

// Holds what a predicate needs to be parsed: a translator, a main dictionary read from kFields and
// a second dictionary. Google Test builds a new fixture for each test, so codes that one test adds
// to an encoder are not seen by the next.
class PredicateParserTest : public testing::Test {
 protected:
  PredicateParserTest() : m_translator("t") {
    m_dictDoc = XmlDocument::ParseText(
        std::string("<PMML><DataDictionary>") + kFields + "</DataDictionary></PMML>", "dict");
    m_dictionary.reset(m_translator.ParseDictionary(
        BaseTranslator::GetChildByTag(m_dictDoc->GetDocument()->getDocumentElement(),
                                      "DataDictionary"),
        true));
    // "derived" exists only in the second dictionary, so a predicate on it can be resolved only if
    // the parser goes on to search there. The dictionary takes ownership of the variable.
    m_second.AddVariable("derived", new ScoreDictVar("derived", ScoreDictVar::kNumericStorage,
                                                     ScoreDictVar::kContinuous));
    m_translator.CreateTranscoder("UTF-8");
  }

  // Parses `text` (one predicate element) with the parser for its tag.
  std::unique_ptr<ScorePredicate> Parse(const std::string& text, bool strict = false) {
    // Replaces the document of the previous call and so destroys its elements. Predicates returned
    // earlier are still used after that, so they must not depend on the document they came from.
    m_doc = XmlDocument::ParseText(
        "<PMML xmlns=\"http://www.dmg.org/PMML-4_2\">" + text + "</PMML>", "pred");
    // Only the first element is parsed; a second one in the text would be ignored.
    DOMElement* element = BaseTranslator::GetFirstChildElt(m_doc->GetDocument()->getDocumentElement());
    const std::string tag = BaseTranslator::ToString(element->getLocalName());
    if (tag == "SimplePredicate") {
      return std::unique_ptr<ScorePredicate>(
          m_translator.ParsePredicate(element, m_dictionary.get(), &m_second, strict));
    }
    if (tag == "SimpleSetPredicate") {
      // The set parser has no strict mode, so `strict` has no effect on this tag.
      return std::unique_ptr<ScorePredicate>(
          m_translator.ParseSetPredicate(element, m_dictionary.get(), &m_second));
    }
    // Any other tag ends up here, so a misspelt tag in a test is handed to the compound parser.
    return std::unique_ptr<ScorePredicate>(
        m_translator.ParseCompoundPredicate(element, m_dictionary.get(), &m_second, strict));
  }

  // Returns a copy of the error that parsing raises. If there is none, it records a failure and
  // returns an exception with nothing put into it, so the caller's own checks still run and fail
  // too.
  ZTException ParseError(const std::string& text, bool strict = false) {
    try {
      Parse(text, strict);
    } catch (const ZTException& e) {
      return e;
    }
    ADD_FAILURE() << "no error for " << text;
    return ZTException(gErrorFormater);
  }

  // Searches the main dictionary only: "derived" would give null here.
  const ScoreDictVar* Var(const char* name) const { return m_dictionary->GetVariable(name); }

  // Members are destroyed from the last to the first, so both dictionaries go before the
  // documents, and the translator goes last. m_doc is null until a test parses something.
  PMMLTranslator m_translator;
  std::unique_ptr<XmlDocument> m_dictDoc;
  std::unique_ptr<XmlDocument> m_doc;
  std::unique_ptr<ScoreDictionary> m_dictionary;
  BaseDictionary m_second;
};

// The tests compare this with EXPECT_EQ, which works only because the value equals itself, as NaN
// would not.
const double kSysmis = NumericValue::GetSysmisValue();

TEST_F(PredicateParserTest, SimplePredicatesOnTheValueScale) {
  struct Row {
    const char* field;
    const char* op;
    const char* value;  // null: no value attribute
    int expectedOp;
    double expected;
  };
  // The expected number is what the predicate compares with: the number itself, the code of a
  // string category, or 0 and 1 for a boolean. A missing value becomes the system-missing number
  // on a numeric field and -1 on a string field. An empty text counts as missing unless it is a
  // declared category: it gives -1 for "colour" but 1 for "blank".
  const Row rows[] = {
      {"age", "equal", "30", SimplePredicate::kEqual, 30.0},
      {"age", "notEqual", "-1.5", SimplePredicate::kNotEqual, -1.5},
      {"age", "lessThan", " 7 ", SimplePredicate::kLessThan, 7.0},
      {"age", "lessOrEqual", "1e3", SimplePredicate::kLessOrEqual, 1000.0},
      {"age", "greaterThan", "0", SimplePredicate::kGreaterThan, 0.0},
      {"age", "greaterOrEqual", "2", SimplePredicate::kGreaterOrEqual, 2.0},
      {"age", "isMissing", nullptr, SimplePredicate::kIsMissing, kSysmis},
      {"age", "isNotMissing", nullptr, SimplePredicate::kIsNotMissing, kSysmis},
      {"age", "isMissing", "5", SimplePredicate::kIsMissing, kSysmis},  // value ignored
      {"age", "equal", "", SimplePredicate::kEqual, kSysmis},           // empty: missing
      {"age", "greaterThan", "", SimplePredicate::kGreaterThan, kSysmis},
      {"colour", "equal", "red", SimplePredicate::kEqual, 0.0},
      {"colour", "notEqual", "blue", SimplePredicate::kNotEqual, 1.0},
      {"colour", "equal", "NA", SimplePredicate::kEqual, -1.0},   // declared missing
      {"colour", "equal", "", SimplePredicate::kEqual, -1.0},     // empty, not declared
      {"colour", "isNotMissing", "red", SimplePredicate::kIsNotMissing, -1.0},
      {"blank", "equal", "", SimplePredicate::kEqual, 1.0},       // empty is a category
      {"derived", "lessThan", "4", SimplePredicate::kLessThan, 4.0},  // second dictionary
      {"flag", "equal", "false", SimplePredicate::kEqual, 0.0},
      {"flag", "notEqual", "TRUE", SimplePredicate::kNotEqual, 1.0},
      {"flag", "equal", "True", SimplePredicate::kEqual, 1.0},
      {"flag", "equal", "0", SimplePredicate::kEqual, 0.0},
      {"flag", "equal", "1", SimplePredicate::kEqual, 1.0},
  };
  for (const Row& row : rows) {
    std::string text = std::string("<SimplePredicate field=\"") + row.field + "\" operator=\"" +
                       row.op + "\"";
    // With null the attribute is left out altogether. Writing it empty would be another case,
    // since an empty value is read as missing.
    if (row.value != nullptr) text += std::string(" value=\"") + row.value + "\"";
    text += "/>";
    SCOPED_TRACE(text);
    auto predicate = Parse(text);
    // Has to stop the test on a mismatch, because the static_cast below is valid only for a simple
    // predicate.
    ASSERT_EQ(predicate->GetPredType(), ScorePredicate::kSimple);
    auto& simple = static_cast<SimplePredicate&>(*predicate);
    EXPECT_EQ(simple.GetPredicateOperator(), row.expectedOp);
    EXPECT_EQ(simple.GetPredValueByDouble(), row.expected);
    ASSERT_NE(simple.GetSplit(), nullptr);
    ASSERT_NE(simple.GetSplit()->GetSplitVar(), nullptr);
    // For the "derived" row this also proves that the variable came from the second dictionary.
    EXPECT_EQ(simple.GetSplit()->GetSplitVar()->GetName(), row.field);
  }
}

TEST_F(PredicateParserTest, UnseenStringValuesGetFreshCodes) {
  ValueEncoder* encoder = Var("colour")->GetValueEncoder();
  // The next free code, here 2: "red" has 0, "blue" has 1 and the missing "NA" has none.
  const int next = encoder->GetCodeCount();
  // Parsing a predicate can change the dictionary: an unseen text is added to the variable's
  // encoder. The first predicate adds "green" with code 2 and the second finds it there. Both must
  // agree, since values are compared by code.
  auto green = Parse("<SimplePredicate field=\"colour\" operator=\"equal\" value=\"green\"/>");
  auto again = Parse("<SimplePredicate field=\"colour\" operator=\"notEqual\" value=\"green\"/>");
  EXPECT_EQ(static_cast<SimplePredicate&>(*green).GetPredValueByDouble(), next);
  EXPECT_EQ(static_cast<SimplePredicate&>(*again).GetPredValueByDouble(), next);
  EXPECT_EQ(encoder->Encode("green"), next);
  // Adding a text must not renumber the categories that were declared.
  EXPECT_EQ(encoder->Encode("red"), 0);
}

TEST_F(PredicateParserTest, SetPredicates) {
  struct Row {
    std::string text;
    int op;
    std::vector<double> values;
  };
  // Values keep the order of the Array and its repeats: "blue red" gives 1, 0 and "true FALSE 1"
  // gives 1, 0, 1. A quoted number is still read as a number, the count n may be left out, and an
  // empty Array gives an empty set, not an error.
  const Row rows[] = {
      {"<SimpleSetPredicate field=\"colour\" booleanOperator=\"isIn\">"
       "<Array type=\"string\" n=\"2\">blue red</Array></SimpleSetPredicate>",
       SetPredicate::kIsIn, {1.0, 0.0}},
      {"<SimpleSetPredicate field=\"age\" booleanOperator=\"isNotIn\">"
       "<Array type=\"real\">1.5 -2 \"3\"</Array></SimpleSetPredicate>",
       SetPredicate::kIsNotIn, {1.5, -2.0, 3.0}},
      {"<SimpleSetPredicate field=\"age\" booleanOperator=\"isIn\">"
       "<Array type=\"int\"></Array></SimpleSetPredicate>",
       SetPredicate::kIsIn, {}},
      {"<SimpleSetPredicate field=\"flag\" booleanOperator=\"isIn\">"
       "<Array type=\"string\">true FALSE 1</Array></SimpleSetPredicate>",
       SetPredicate::kIsIn, {1.0, 0.0, 1.0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto predicate = Parse(row.text);
    ASSERT_EQ(predicate->GetPredType(), ScorePredicate::kSet);
    auto& set = static_cast<SetPredicate&>(*predicate);
    EXPECT_EQ(set.GetPredicateOperator(), row.op);
    EXPECT_EQ(set.GetArrayData(), row.values);
    EXPECT_NE(set.GetSplit()->GetSplitVar(), nullptr);
  }
}

TEST_F(PredicateParserTest, CompoundPredicates) {
  // The Extension is no member, so the outer predicate has four. The nested surrogate holds a
  // single member and is accepted.
  auto predicate = Parse(
      "<CompoundPredicate booleanOperator=\"xor\"><Extension name=\"x\"/>"
      "<SimplePredicate field=\"age\" operator=\"lessThan\" value=\"3\"/><True/><False/>"
      "<CompoundPredicate booleanOperator=\"surrogate\">"
      "<SimpleSetPredicate field=\"colour\" booleanOperator=\"isIn\"><Array type=\"string\">red"
      "</Array></SimpleSetPredicate></CompoundPredicate></CompoundPredicate>");
  ASSERT_EQ(predicate->GetPredType(), ScorePredicate::kCompound);
  auto& compound = static_cast<CompoundPredicate&>(*predicate);
  EXPECT_EQ(compound.GetBoolOperator(), ScorePredicate::kXor);
  // Stops the test before the members are indexed, as a shorter list would be read past its end.
  ASSERT_EQ(compound.GetCount(), 4);
  const std::vector<int> kinds = {ScorePredicate::kSimple, ScorePredicate::kTrue,
                                  ScorePredicate::kFalse, ScorePredicate::kCompound};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(compound.GetPredicates()[i]->GetPredType(), kinds[i]);
  auto& nested = static_cast<CompoundPredicate&>(*compound.GetPredicates()[3]);
  EXPECT_EQ(nested.GetBoolOperator(), ScorePredicate::kSurrogate);
  ASSERT_EQ(nested.GetCount(), 1);
  EXPECT_EQ(nested.GetPredicates()[0]->GetPredType(), ScorePredicate::kSet);

  // The position in this list is the expected operator value: or is 0, and is 1, xor is 2 and
  // surrogate is 3. Reordering the enumerators would break the loop below.
  const char* const ops[] = {"or", "and", "xor", "surrogate"};
  for (int i = 0; i < 4; ++i) {
    auto c = Parse(std::string("<CompoundPredicate booleanOperator=\"") + ops[i] +
                   "\"><True/><True/></CompoundPredicate>");
    EXPECT_EQ(static_cast<CompoundPredicate&>(*c).GetBoolOperator(), i) << ops[i];
  }
}

TEST_F(PredicateParserTest, MalformedPredicatesAreHostErrors) {
  struct Row {
    const char* what;
    std::string text;
    long code;
    std::vector<std::string> args;
    bool strict;
  };
  // The last argument of a bad number says what is wrong with it.
  const std::string kNotANumber = "not a finite decimal number";
  // Used for numbers too close to zero as well as for those too large. Rounding "-1e-400" to zero
  // would change the predicate: 0 is greater than -1e-400 but not greater than 0.
  const std::string kOutOfRange = "a decimal number out of the range of a double";
  // The arguments name the offending text first and its place after it. The words true and false
  // are read only on a boolean field, so "true" on "age" is a bad number. A value given with
  // isMissing is an error only in strict mode; otherwise it is ignored. An error inside nested
  // compounds names the element that caused it, not the outer one.
  const Row rows[] = {
      {"unknown field", "<SimplePredicate field=\"nope\" operator=\"equal\" value=\"1\"/>",
       kErrUnknownField, {"nope", "SimplePredicate"}, false},
      {"unknown set field", "<SimpleSetPredicate field=\"nope\" booleanOperator=\"isIn\">"
                            "<Array type=\"string\">a</Array></SimpleSetPredicate>",
       kErrUnknownField, {"nope", "SimpleSetPredicate"}, false},
      {"unknown operator", "<SimplePredicate field=\"age\" operator=\"greater\" value=\"1\"/>",
       kErrBadAttributeValue, {"greater", "operator", "SimplePredicate"}, false},
      {"operator case", "<SimplePredicate field=\"age\" operator=\"Equal\" value=\"1\"/>",
       kErrBadAttributeValue, {"Equal", "operator", "SimplePredicate"}, false},
      {"no field", "<SimplePredicate operator=\"equal\" value=\"1\"/>", kErrMissingAttribute,
       {"field", "SimplePredicate"}, false},
      {"no operator", "<SimplePredicate field=\"age\" value=\"1\"/>", kErrMissingAttribute,
       {"operator", "SimplePredicate"}, false},
      {"comparison without value", "<SimplePredicate field=\"age\" operator=\"lessThan\"/>",
       kErrMissingAttribute, {"value", "SimplePredicate"}, false},
      {"number too large", "<SimplePredicate field=\"age\" operator=\"equal\" value=\"1e400\"/>",
       kErrBadNumber, {"1e400", "value of SimplePredicate on field age", kOutOfRange}, false},
      {"number too close to zero",
       "<SimplePredicate field=\"age\" operator=\"greaterThan\" value=\"-1e-400\"/>",
       kErrBadNumber, {"-1e-400", "value of SimplePredicate on field age", kOutOfRange}, false},
      {"not a number", "<SimplePredicate field=\"age\" operator=\"equal\" value=\"1e\"/>",
       kErrBadNumber, {"1e", "value of SimplePredicate on field age", kNotANumber}, false},
      {"true on a field that is not boolean",
       "<SimplePredicate field=\"age\" operator=\"equal\" value=\"true\"/>", kErrBadNumber,
       {"true", "value of SimplePredicate on field age", kNotANumber}, false},
      {"a boolean field takes only true, false and numbers",
       "<SimplePredicate field=\"flag\" operator=\"equal\" value=\"yes\"/>", kErrBadNumber,
       {"yes", "value of SimplePredicate on field flag", kNotANumber}, false},
      {"a boolean Array entry",
       "<SimpleSetPredicate field=\"flag\" booleanOperator=\"isIn\">"
       "<Array type=\"string\">true truth</Array></SimpleSetPredicate>",
       kErrBadNumber, {"truth", "Array of field flag", kNotANumber}, false},
      {"strict: value with isMissing",
       "<SimplePredicate field=\"age\" operator=\"isMissing\" value=\"1\"/>",
       kErrBadAttributeValue, {"1", "value", "SimplePredicate"}, true},
      {"unknown set operator", "<SimpleSetPredicate field=\"age\" booleanOperator=\"in\">"
                               "<Array type=\"int\">1</Array></SimpleSetPredicate>",
       kErrBadAttributeValue, {"in", "booleanOperator", "SimpleSetPredicate"}, false},
      {"set without array", "<SimpleSetPredicate field=\"age\" booleanOperator=\"isIn\"/>",
       kErrMissingElement, {"Array", "SimpleSetPredicate"}, false},
      {"array without type", "<SimpleSetPredicate field=\"age\" booleanOperator=\"isIn\">"
                             "<Array>1</Array></SimpleSetPredicate>",
       kErrMissingAttribute, {"type", "Array"}, false},
      {"bad number in array", "<SimpleSetPredicate field=\"age\" booleanOperator=\"isIn\">"
                              "<Array type=\"real\">1 nan</Array></SimpleSetPredicate>",
       kErrBadNumber, {"nan", "Array of field age", kNotANumber}, false},
      {"unknown boolean operator", "<CompoundPredicate booleanOperator=\"nand\"><True/>"
                                   "<True/></CompoundPredicate>",
       kErrBadAttributeValue, {"nand", "booleanOperator", "CompoundPredicate"}, false},
      {"error in a nested member",
       "<CompoundPredicate booleanOperator=\"and\"><True/><CompoundPredicate booleanOperator="
       "\"or\"><SimplePredicate field=\"nope\" operator=\"equal\" value=\"1\"/>"
       "</CompoundPredicate></CompoundPredicate>",
       kErrUnknownField, {"nope", "SimplePredicate"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The error is returned by value, so it can be examined after the handler that caught it has
    // ended.
    ZTException e = ParseError(row.text, row.strict);
    EXPECT_EQ(e.GetErrorCode(), row.code) << e.GetMessage();
    EXPECT_EQ(e.GetArguments(), row.args);
  }
}

// A DOM built in memory is not bounded by the parser: nesting is bounded
// by the compound parser itself.
TEST_F(PredicateParserTest, DeepCompoundsFromABuiltDomAreRefused) {
  // The registry takes a zero-terminated XMLCh string that lists the wanted features; "Core" is
  // enough to create documents.
  static const XMLCh kCore[] = {u'C', u'o', u'r', u'e', 0};
  DOMDocument* doc = XERCES_CPP_NAMESPACE::DOMImplementationRegistry::getDOMImplementation(kCore)
                         ->createDocument();
  // Builds `depth` nested compounds, the top one included, so the loop adds depth - 1. For depth 3
  // there are two "and" levels, each with a True and the next compound, around an "or" with one
  // True. It uses a loop, so the depth of the tree costs no stack here.
  auto build = [&](int depth) {
    // Elements made by createElement without a namespace have no local name in the DOM, so the
    // parser must also recognise members by their tag name.
    DOMElement* top = doc->createElement(u"CompoundPredicate");
    DOMElement* current = top;
    for (int i = 1; i < depth; ++i) {
      current->setAttribute(u"booleanOperator", u"and");
      DOMElement* child = doc->createElement(u"CompoundPredicate");
      current->appendChild(doc->createElement(u"True"));
      current->appendChild(child);
      current = child;
    }
    current->setAttribute(u"booleanOperator", u"or");
    current->appendChild(doc->createElement(u"True"));
    return top;
  };
  const int limit = XmlDocument::kMaxElementDepth;
  // A depth of exactly the limit is still accepted. The null second dictionary is allowed too.
  std::unique_ptr<ScorePredicate> ok(
      m_translator.ParseCompoundPredicate(build(limit), m_dictionary.get(), nullptr, false));
  EXPECT_EQ(ok->GetPredType(), ScorePredicate::kCompound);
  try {
    // The parser is expected to throw before the delete is reached; it only keeps a result from
    // leaking if the check does not work. The depth has to stay above kMaxElementDepth for this
    // case to mean anything.
    delete m_translator.ParseCompoundPredicate(build(20000), m_dictionary.get(), nullptr, false);
    ADD_FAILURE() << "no error";
  } catch (const ZTException& e) {
    EXPECT_EQ(e.GetErrorCode(), kErrDocumentTooDeep);
  }
  // The document owns the built elements although they were never attached to it, so they may be
  // used only until this call. The predicate in `ok` is destroyed later, so its destructor must
  // not reach into the DOM.
  doc->release();
}

TEST_F(PredicateParserTest, ArrayEntries) {
  struct Row {
    std::string content;
    std::vector<std::string> entries;
  };
  // Runs of white space separate entries, and quotes hold together an entry with blanks or an
  // empty one. A backslash is special only before a quote inside quotes; elsewhere it stays, so
  // "a\b" keeps it. CDATA is split like ordinary text.
  const Row rows[] = {
      {"a b  c", {"a", "b", "c"}},
      {"\n\t a\r\n", {"a"}},
      {"\"New York\" Boston", {"New York", "Boston"}},
      {"\"say \\\"hi\\\"\" x", {"say \"hi\"", "x"}},
      {"\"\" \"  \"", {"", "  "}},
      {"back\\slash \"a\\b\"", {"back\\slash", "a\\b"}},
      {"caf\xC3\xA9", {"caf\xC3\xA9"}},
      {"", {}},
      {"<![CDATA[x \"y z\"]]>", {"x", "y z"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.content);
    m_doc = XmlDocument::ParseText("<Array type=\"string\">" + row.content + "</Array>", "a");
    // The variable may be null; in the error rows below it supplies the field name.
    EXPECT_EQ(m_translator.GetArrayElements(m_doc->GetDocument()->getDocumentElement(), u"string",
                                            nullptr),
              row.entries);
  }

  struct Bad {
    std::string array;
    const char* detail;
  };
  // Entries are counted from 1, so the open quote in the first row belongs to entry 2. A given n
  // must match the number of entries, and n="0" is checked like any other count.
  const Bad bad[] = {
      {"<Array type=\"string\">a \"b c</Array>", "unterminated quote in entry 2"},
      {"<Array type=\"string\">\"a\"b</Array>", "text after the closing quote of entry 1"},
      {"<Array type=\"string\" n=\"3\">a b</Array>", "attribute n is 3 but the array holds 2 entries"},
      {"<Array type=\"string\" n=\"0\">a</Array>", "attribute n is 0 but the array holds 1 entries"},
  };
  for (const Bad& row : bad) {
    SCOPED_TRACE(row.array);
    m_doc = XmlDocument::ParseText(row.array, "a");
    try {
      // Passing a variable here puts its name, "colour", into the second argument of the error.
      m_translator.GetArrayElements(m_doc->GetDocument()->getDocumentElement(), u"string",
                                    Var("colour"));
      ADD_FAILURE() << "no error";
    } catch (const ZTException& e) {
      EXPECT_EQ(e.GetErrorCode(), kErrBadArray);
      EXPECT_EQ(e.GetArguments(), (std::vector<std::string>{row.detail, "colour"}));
    }
  }
}

TEST_F(PredicateParserTest, RemoveKeepsTheOtherCategoriesInOrder) {
  struct Row {
    std::vector<std::string> texts;
    std::vector<std::string> others;
  };
  // The result holds the declared categories that are not in the list, in declaration order. A
  // text that is no category, such as "green", is passed over, and the missing "NA" does not show
  // up even when nothing is removed.
  const Row rows[] = {
      {{"red"}, {"blue"}},
      {{"blue", "green"}, {"red"}},
      {{}, {"red", "blue"}},
      {{"red", "blue"}, {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(m_translator.Remove(Var("colour"), row.texts), row.others);
  }
  // A variable without categories and a null variable both give an empty list, not an error.
  EXPECT_TRUE(m_translator.Remove(Var("age"), {"1"}).empty());
  EXPECT_TRUE(m_translator.Remove(nullptr, {"1"}).empty());
}

}  // namespace
