// Static DOM helpers of the translator base: attributes, children, text
// comparison, and strict number reading.
#include <cmath>
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "host/translation_framework.h"

namespace {

using namespace KVZantor_931;

// The document owns its elements, so the caller must keep the result for as long as it uses any
// element from it.
std::unique_ptr<XmlDocument> Parse(const std::string& text) {
  return XmlDocument::ParseText(text, "helpers");
}

TEST(DomHelpersTest, AttributesAndChildren) {
  // The comment and the text before the first Header make sure that moving from element to element
  // skips other nodes. The second Header makes look-up by tag ambiguous.
  auto doc = Parse(
      "<PMML empty=\"\" full=\"x\"><!-- c -->text<Header/><DataDictionary/><Header n=\"2\"/>"
      "</PMML>");
  DOMElement* root = doc->GetDocument()->getDocumentElement();

  // An absent attribute gives null and an empty one gives an empty string. Callers rely on the
  // difference, so the two must not be merged.
  EXPECT_EQ(BaseTranslator::GetAttribute(root, "absent"), nullptr);
  ASSERT_NE(BaseTranslator::GetAttribute(root, "empty"), nullptr);
  EXPECT_EQ(BaseTranslator::GetAttribute(root, "empty")[0], 0);
  EXPECT_TRUE(BaseTranslator::IsEqual(BaseTranslator::GetAttributeForced(root, "full"), "x"));

  DOMElement* first = BaseTranslator::GetFirstChildElt(root);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(BaseTranslator::ToString(first->getTagName()), "Header");
  DOMElement* second = BaseTranslator::GetNextSiblingElt(first);
  EXPECT_EQ(BaseTranslator::ToString(second->getTagName()), "DataDictionary");
  // The element after DataDictionary is the second Header, and after that the walk ends with null.
  EXPECT_EQ(BaseTranslator::GetNextSiblingElt(BaseTranslator::GetNextSiblingElt(second)), nullptr);
  // With two Header children, the first one is returned.
  EXPECT_EQ(BaseTranslator::GetChildByTag(root, "Header"), first);
  EXPECT_EQ(BaseTranslator::GetChildByTag(root, "MiningSchema"), nullptr);

  struct Row {
    const char* what;
    long code;
    std::vector<std::string> args;
    std::function<void()> call;
  };
  // The forced variants raise an error where the plain ones return null. The arguments are the
  // missing name, then the tag of the element that was searched.
  const Row rows[] = {
      {"forced attribute", kErrMissingAttribute, {"absent", "PMML"},
       [&] { BaseTranslator::GetAttributeForced(root, "absent"); }},
      {"forced child", kErrMissingElement, {"MiningSchema", "PMML"},
       [&] { BaseTranslator::GetChildByTagForced(root, "MiningSchema"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    try {
      row.call();
      ADD_FAILURE() << "no error";
    } catch (const ZTException& e) {
      EXPECT_EQ(e.GetErrorCode(), row.code);
      EXPECT_EQ(e.GetArguments(), row.args);
    }
  }
}

TEST(DomHelpersTest, IsEqualComparesCharacters) {
  struct Row {
    std::u16string text;
    const char* other;
    bool equal;
  };
  const Row rows[] = {
      {u"equal", "equal", true},
      {u"equal", "Equal", false},
      {u"equal", "equa", false},
      {u"equa", "equal", false},
      {u"", "", true},
      {u"caf\u00E9", "caf\xC3\xA9", true},
      {u"caf\u00E9", "caf\xE9", false},         // Latin-1 byte is not UTF-8
      {u"\U0001F600", "\xF0\x9F\x98\x80", true},  // outside the basic plane
      {u"a", "a\xC3", false},                   // cut-off sequence
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.other);
    EXPECT_EQ(BaseTranslator::IsEqual(row.text.c_str(), row.other), row.equal);
  }
  // A null text equals nothing, not even the empty string, although ToString turns null into an
  // empty string.
  EXPECT_FALSE(BaseTranslator::IsEqual(static_cast<const XMLCh*>(nullptr), ""));
  EXPECT_EQ(BaseTranslator::ToString(nullptr), "");
  EXPECT_EQ(BaseTranslator::ToString(u"caf\u00E9"), "caf\xC3\xA9");
}

TEST(DomHelpersTest, VerifyDoubleReadsOnlyFiniteDecimals) {
  struct Good {
    const char16_t* text;
    double value;
  };
  const Good good[] = {
      {u"1.5", 1.5}, {u" 42 ", 42.0}, {u"\t-3e2\n", -300.0}, {u"+0.25", 0.25},
      {u"-0", 0.0},  {u".5", 0.5},    {u"1E-3", 0.001},
  };
  for (const Good& row : good) {
    SCOPED_TRACE(BaseTranslator::ToString(row.text));
    EXPECT_EQ(BaseTranslator::VerifyDouble(row.text), row.value);
  }
  // The table cannot show the sign, because -0.0 == 0.0 holds.
  EXPECT_TRUE(std::signbit(BaseTranslator::VerifyDouble(u"-0")));

  // Common C conversion functions accept several of these, such as "nan", "inf" and "0x10", or
  // stop at the "x" of "1.5x". The helper must refuse them, and also a number that overflows a
  // double.
  const char16_t* const bad[] = {u"1e400", u"nan", u"NaN", u"inf", u"-inf", u"infinity",
                                 u"0x10", u"1.5x", u"1,5", u"", u"  ", u"--1", u"+-1",
                                 u"1 2"};
  for (const char16_t* text : bad) {
    SCOPED_TRACE(BaseTranslator::ToString(text));
    try {
      BaseTranslator::VerifyDouble(text);
      ADD_FAILURE() << "accepted";
    } catch (const ZTException& e) {
      EXPECT_EQ(e.GetErrorCode(), kErrBadNumber);
      // The error quotes the text as it was given, with its blanks, as the row of two blanks
      // shows.
      EXPECT_EQ(e.GetArguments().at(0), BaseTranslator::ToString(text));
    }
  }
  EXPECT_THROW(BaseTranslator::VerifyDouble(static_cast<const XMLCh*>(nullptr)), ZTException);
  EXPECT_EQ(BaseTranslator::VerifyDouble(std::string("7")), 7.0);
}

// The range is 64 bits on every platform, also where long has 32.
TEST(DomHelpersTest, VerifyIntReadsDecimal64BitIntegers) {
  struct Good {
    const char16_t* text;
    std::int64_t value;
  };
  // 2147483648 is 2^31, one more than a 32-bit signed integer can hold; the last two rows are the
  // ends of the 64-bit range.
  const Good good[] = {{u"12", 12}, {u" -7 ", -7}, {u"+3", 3}, {u"-0", 0},
                       {u"2147483648", INT64_C(2147483648)},
                       {u"-9223372036854775808", INT64_MIN},
                       {u"9223372036854775807", INT64_MAX}};
  for (const Good& row : good) {
    SCOPED_TRACE(BaseTranslator::ToString(row.text));
    EXPECT_EQ(BaseTranslator::VerifyInt(row.text), row.value);
  }
  // Two rows lie one past either end of the range and must fail instead of wrapping round. "1.0"
  // and "1e3" are whole numbers but not written as integers, so they are refused too.
  const char16_t* const bad[] = {u"1.0", u"1e3",  u"9223372036854775808", u"-9223372036854775809",
                                 u"0x1f", u"",     u"abc",                 u"12a",
                                 u"+-3"};
  for (const char16_t* text : bad) {
    SCOPED_TRACE(BaseTranslator::ToString(text));
    try {
      BaseTranslator::VerifyInt(text);
      ADD_FAILURE() << "accepted";
    } catch (const ZTException& e) {
      EXPECT_EQ(e.GetErrorCode(), kErrBadInteger);
    }
  }
}

}  // namespace
