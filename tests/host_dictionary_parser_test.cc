// DataDictionary and TransformationDictionary reading.
#include <gtest/gtest.h>

#include <memory>

#include "host/translation_framework.h"

namespace {

using namespace KVZantor_931;

// Keeps a document together with the dictionary read from it. Members are destroyed in reverse
// order, so the dictionary goes before the document.
struct Parsed {
  std::unique_ptr<XmlDocument> doc;
  std::unique_ptr<ScoreDictionary> dictionary;
};

// Wraps the field elements in a minimal PMML document, finds the DataDictionary element and has it
// parsed. Errors are not caught here, so a test can catch the ZTException itself. The translator
// is local and gone on return, while the dictionary lives on in the result.
Parsed ParseFields(const std::string& fields, bool strict = true) {
  Parsed p;
  p.doc = XmlDocument::ParseText(
      "<PMML xmlns=\"http://www.dmg.org/PMML-4_2\"><DataDictionary>" + fields +
          "</DataDictionary></PMML>",
      "dict");
  PMMLTranslator translator("t");
  DOMElement* dd = BaseTranslator::GetChildByTagForced(p.doc->GetDocument()->getDocumentElement(),
                                                       "DataDictionary");
  p.dictionary.reset(translator.ParseDictionary(dd, strict));
  return p;
}

// Lists the texts of the valid values in declaration order. Missing and invalid values have no
// label and so do not appear.
std::vector<std::string> Categories(const ScoreDictVar& var) {
  std::vector<std::string> texts;
  for (const auto& label : var.GetValueLabels()) texts.push_back(label.GetValue()->GetString());
  return texts;
}

TEST(DictionaryParserTest, FieldKindsAndLevels) {
  struct Row {
    const char* optype;
    const char* dataType;  // null: attribute left out
    int storage;
    int level;
  };
  // Storage is 0 for numeric and 1 for string; level is 0 for continuous, 1 for ordinal and 2 for
  // categorical. Dates, times and booleans are stored as numbers. Without a dataType the optype
  // decides: continuous gives numeric storage, categorical gives string storage.
  const Row rows[] = {
      {"continuous", "double", 0, 0},      {"continuous", "integer", 0, 0},
      {"continuous", "float", 0, 0},       {"ordinal", "integer", 0, 1},
      {"categorical", "string", 1, 2},     {"ordinal", "string", 1, 1},
      {"categorical", "boolean", 0, 2},    {"continuous", "date", 0, 0},
      {"continuous", "time", 0, 0},        {"continuous", "dateTime", 0, 0},
      {"continuous", "dateDaysSince[1970]", 0, 0},
      {"continuous", "dateTimeSecondsSince[1980]", 0, 0},
      {"continuous", "timeSeconds", 0, 0}, {"continuous", nullptr, 0, 0},
      {"categorical", nullptr, 1, 2},
  };
  for (const Row& row : rows) {
    std::string field = std::string("<DataField name=\"f\" optype=\"") + row.optype + "\"";
    if (row.dataType != nullptr) field += std::string(" dataType=\"") + row.dataType + "\"";
    SCOPED_TRACE(field);
    // The element is closed only here, so the trace above shows the start tag with just the
    // attributes under test.
    Parsed p = ParseFields(field + "/>");
    ASSERT_EQ(p.dictionary->GetCount(), 1);
    const ScoreDictVar* var = p.dictionary->GetVariable("f");
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->GetStorageKind(), row.storage);
    EXPECT_EQ(var->GetMeasureLevel(), row.level);
  }
}

TEST(DictionaryParserTest, ValuesInOrderWithProperties) {
  // An Extension child is skipped, and a Value without a property counts as valid. The "NA" of the
  // size field shows that a missing text need not be a number on a numeric field, although a valid
  // value there must be one.
  Parsed p = ParseFields(
      "<DataField name=\"colour\" optype=\"categorical\" dataType=\"string\">"
      "<Extension/><Value value=\"red\" displayValue=\"Red\"/><Value value=\"NA\" property=\"missing\"/>"
      "<Value value=\"blue\" property=\"valid\"/><Value value=\"??\" property=\"invalid\"/></DataField>"
      "<DataField name=\"size\" optype=\"ordinal\" dataType=\"integer\">"
      "<Value value=\"3\"/><Value value=\"1\"/><Value value=\"-999\" property=\"missing\"/>"
      "<Value value=\"NA\" property=\"missing\"/></DataField>"
      "<DataField name=\"day\" optype=\"ordinal\" dataType=\"date\">"
      "<Value value=\"1970-01-02\"/><Value value=\"2000-03-01\"/></DataField>"
      "<DataField name=\"flag\" optype=\"categorical\" dataType=\"boolean\">"
      "<Value value=\"false\"/><Value value=\"TRUE\"/></DataField>");
  ASSERT_EQ(p.dictionary->GetCount(), 4);
  EXPECT_EQ(p.dictionary->GetVariables()[0]->GetName(), "colour");

  const ScoreDictVar& colour = *p.dictionary->GetVariable("colour");
  EXPECT_EQ(Categories(colour), (std::vector<std::string>{"red", "blue"}));
  EXPECT_EQ(colour.GetValueLabels()[0].GetDisplayValue(), "Red");
  // "blue" gets 1, not 2, because the missing "NA" declared between the two colours takes no code.
  EXPECT_EQ(colour.GetValueEncoder()->Encode("red"), 0);
  EXPECT_EQ(colour.GetValueEncoder()->Encode("blue"), 1);
  EXPECT_EQ(colour.GetValueEncoder()->Encode("NA"), ValueEncoder::kMissingCode);
  EXPECT_TRUE(colour.IsMissingValue(StringValue("NA")));
  EXPECT_FALSE(colour.IsValidValue(StringValue("??")));

  const ScoreDictVar& size = *p.dictionary->GetVariable("size");
  // The order is that of the document and is not sorted: 3 stays before 1, which matters for an
  // ordinal field.
  EXPECT_EQ(Categories(size), (std::vector<std::string>{"3", "1"}));
  EXPECT_TRUE(size.IsMissingValue(NumericValue(-999.0)));
  EXPECT_FALSE(size.IsMissingValue(NumericValue(3.0)));

  const ScoreDictVar& day = *p.dictionary->GetVariable("day");
  ASSERT_EQ(day.GetCategoryCount(), 2);
  // Date categories are kept as date-time values that count seconds from 1970-01-01. The second of
  // January is one day, 86400; 2000-03-01 is 11017 days later than the start, leap day included,
  // and 11017 * 86400 = 951868800.
  EXPECT_EQ(day.GetValueLabels()[0].GetValue()->GetKind(), ScoreValue::kDateTimeValue);
  EXPECT_EQ(day.GetValueLabels()[0].GetValue()->GetDouble(), 86400.0);
  EXPECT_EQ(day.GetValueLabels()[1].GetValue()->GetDouble(), 951868800.0);

  const ScoreDictVar& flag = *p.dictionary->GetVariable("flag");
  ASSERT_EQ(flag.GetCategoryCount(), 2);
  // Boolean texts are read without regard to case and become the numbers 0 and 1.
  EXPECT_EQ(flag.GetValueLabels()[0].GetValue()->GetDouble(), 0.0);
  EXPECT_EQ(flag.GetValueLabels()[1].GetValue()->GetDouble(), 1.0);
  // Storage and level alone do not tell a boolean field from another numeric categorical one, so
  // the variable carries a mark of its own, and Copy() has to take it along.
  EXPECT_TRUE(flag.IsBoolean());
  EXPECT_TRUE(std::unique_ptr<ScoreDictVar>(flag.Copy())->IsBoolean());
  EXPECT_FALSE(size.IsBoolean());
}

TEST(DictionaryParserTest, MalformedFieldsAreHostErrors) {
  struct Row {
    const char* what;
    std::string fields;
    long code;
    std::vector<std::string> args;
  };
  // The arguments usually name the offending text, then the attribute, then the element with its
  // field. A missing optype is reported as a bad value with an empty text, not as a missing
  // attribute. An impossible date gets the bad-number code and wording. A field without a name can
  // only be reported by its tag.
  const Row rows[] = {
      {"no optype", "<DataField name=\"a\" dataType=\"double\"/>", kErrBadAttributeValue,
       {"", "optype", "DataField a"}},
      {"unknown optype", "<DataField name=\"a\" optype=\"nominal\" dataType=\"string\"/>",
       kErrBadAttributeValue, {"nominal", "optype", "DataField a"}},
      {"unknown dataType", "<DataField name=\"a\" optype=\"continuous\" dataType=\"real\"/>",
       kErrBadAttributeValue, {"real", "dataType", "DataField a"}},
      {"numeric value not a number",
       "<DataField name=\"a\" optype=\"ordinal\" dataType=\"double\"><Value value=\"x1\"/></DataField>",
       kErrBadNumber, {"x1", "Value of DataField a", "not a finite decimal number"}},
      {"date value not a date",
       "<DataField name=\"a\" optype=\"ordinal\" dataType=\"date\"><Value value=\"2020-13-45\"/>"
       "</DataField>",
       kErrBadNumber, {"2020-13-45", "Value of DataField a", "not a finite decimal number"}},
      {"value without value", "<DataField name=\"a\" optype=\"categorical\" dataType=\"string\">"
                              "<Value/></DataField>",
       kErrMissingAttribute, {"value", "Value"}},
      {"unknown property", "<DataField name=\"a\" optype=\"categorical\" dataType=\"string\">"
                           "<Value value=\"x\" property=\"maybe\"/></DataField>",
       kErrBadAttributeValue, {"maybe", "property", "Value of DataField a"}},
      {"duplicate", "<DataField name=\"a\" optype=\"continuous\" dataType=\"double\"/>"
                    "<DataField name=\"a\" optype=\"categorical\" dataType=\"string\"/>",
       kErrDuplicateField, {"a", "DataDictionary"}},
      {"no name", "<DataField optype=\"continuous\" dataType=\"double\"/>", kErrMissingAttribute,
       {"name", "DataField"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    try {
      ParseFields(row.fields);
      // Reached only if parsing succeeds; without it a row whose error no longer occurs would pass
      // unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const ZTException& e) {
      EXPECT_EQ(e.GetErrorCode(), row.code) << e.GetMessage();
      EXPECT_EQ(e.GetArguments(), row.args);
    }
  }
  // Not strict: a field without a name is passed over.
  Parsed p = ParseFields(
      "<DataField optype=\"continuous\" dataType=\"double\"/>"
      "<DataField name=\"b\" optype=\"continuous\" dataType=\"double\"/>",
      false);
  // Only the nameless field is dropped; the one after it is still read.
  EXPECT_EQ(p.dictionary->GetCount(), 1);
  EXPECT_NE(p.dictionary->GetVariable("b"), nullptr);
}

TEST(DictionaryParserTest, TransformationDictionaryReadsDerivedFields) {
  // This document declares no namespace, unlike the one in ParseFields, and its elements are found
  // all the same.
  auto doc = XmlDocument::ParseText(
      "<PMML><TransformationDictionary>"
      "<DerivedField name=\"ratio\" optype=\"continuous\" dataType=\"double\">"
      "<Apply function=\"/\"><FieldRef field=\"a\"/><FieldRef field=\"b\"/></Apply></DerivedField>"
      "<DerivedField name=\"band\" optype=\"ordinal\" dataType=\"string\">"
      "<Value value=\"lo\"/><Value value=\"hi\"/></DerivedField>"
      "</TransformationDictionary></PMML>",
      "td");
  PMMLTranslator translator("t");
  // The derived dictionary keeps a pointer to this one, so it must live longer; being declared
  // first, it is destroyed last. It is empty, so "a" and "b" cannot be found in it, yet reading
  // succeeds: the references are not checked against it at this point.
  BaseDictionary source;
  DOMElement* td = BaseTranslator::GetChildByTag(doc->GetDocument()->getDocumentElement(),
                                                 "TransformationDictionary");
  std::unique_ptr<TransformationDictionary> derived(
      translator.HandleTransformationDictionary(td, &source));
  ASSERT_NE(derived, nullptr);
  EXPECT_EQ(derived->GetSourceDictionary(), &source);
  ASSERT_EQ(derived->GetCount(), 2);
  EXPECT_EQ(derived->GetVariable("ratio")->GetMeasureLevel(), ScoreDictVar::kContinuous);
  EXPECT_EQ(derived->GetVariable("band")->GetStorageKind(), ScoreDictVar::kStringStorage);
  EXPECT_EQ(Categories(*derived->GetVariable("band")), (std::vector<std::string>{"lo", "hi"}));
  // Reading does not set up the case record; that is a separate step which the caller has to take
  // afterwards.
  EXPECT_FALSE(derived->IsSetUp());
  derived->SetUpDerivedCaseRecord();
  EXPECT_TRUE(derived->IsSetUp());
  // A null element gives a null dictionary, so the result of GetChildByTag can be passed on
  // without a test when the element is absent.
  EXPECT_EQ(translator.HandleTransformationDictionary(nullptr, &source), nullptr);
}

}  // namespace
