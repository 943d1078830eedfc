// Error codes, their texts and the exception that carries them.
#include <gtest/gtest.h>

#include "host/translation_framework.h"

namespace {

using namespace KVZantor_931;

// The highest "%N" of a template.
int HighestPlaceholder(const char* text) {
  // Stays 0 for a template without placeholders. Only one digit is read after the percent sign, so
  // "%12" would count as 1.
  int highest = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    // Reading p[1] stays inside the string: p[0] is not the terminator here, so p[1] is at worst
    // the terminator itself.
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') highest = std::max(highest, p[1] - '0');
  }
  return highest;
}

// Every code with the fewest arguments any raiser passes: no template may
// ask for more.
TEST(ErrorsTest, EveryCodeHasATextItsArgumentsFill) {
  // Each pair is a code and its number of arguments. When a code is added, or a raiser passes
  // fewer arguments, this table has to follow, since it is written by hand.
  const std::pair<long, int> codes[] = {
      {90029, 0},  {260115, 2}, {260281, 2}, {260299, 1}, {260183, 2}, {260153, 3},
      {260253, 3}, {260152, 2}, {260272, 2}, {260176, 2}, {260212, 2}, {260171, 2},
      {260157, 1}, {260127, 2}, {260224, 2},
      {kErrMissingAttribute, 2}, {kErrMissingElement, 2}, {kErrBadNumber, 3},
      {kErrUnknownField, 2}, {kErrBadArray, 2}, {kErrUnknownEncoding, 1},
      {kErrXmlNotWellFormed, 3}, {kErrBadAttributeValue, 3}, {kErrTranscoding, 1},
      {kErrDocumentTooDeep, 1}, {kErrInputTooLarge, 2}, {kErrCannotRead, 2},
      {kErrBadInteger, 2}, {kErrIncompleteCostElement, 1}, {kErrNoTargetVariable, 2},
      {kErrDuplicateField, 2},
  };
  for (const auto& [code, arguments] : codes) {
    SCOPED_TRACE(code);
    const char* text = ScoreContext::ZTErrorFormater::GetTemplate(code);
    ASSERT_NE(text, nullptr);
    EXPECT_GT(std::string(text).size(), 10u);
    // A template may use fewer arguments than it gets, but a higher placeholder would have nothing
    // to fill it.
    EXPECT_LE(HighestPlaceholder(text), arguments);
  }
  // An unknown code has no template, so callers must expect null.
  EXPECT_EQ(ScoreContext::ZTErrorFormater::GetTemplate(424242), nullptr);
}

TEST(ErrorsTest, MessagesFillTheArguments) {
  struct Row {
    long code;
    std::vector<std::string> args;
    const char* message;
  };
  // Placeholders are filled by number, not by position: the kErrBadNumber message shows its third
  // argument before its second. A code without a template still gives a message, with the
  // arguments joined by commas, or the bare code if there are none.
  const Row rows[] = {
      {260153, {"firsthit", "criterion", "RuleSelectionMethod"},
       "error 260153: unrecognised value \"firsthit\" of attribute criterion in "
       "RuleSelectionMethod"},
      {260115, {"MiningSchema", "RuleSetModel"},
       "error 260115: the number of MiningSchema elements differs from the number of "
       "RuleSetModel elements"},
      {260272, {"SimplePredicate", "SimpleRule"},
       "error 260272: SimplePredicate: a second predicate in one SimpleRule"},
      {260157, {"age"},
       "error 260157: the condition on field age admits no value or more than one value"},
      {kErrMissingAttribute, {"score", "SimpleRule"},
       "error 100001: missing attribute score in SimpleRule"},
      {kErrBadNumber, {"1e-400", "value of SimplePredicate on field x",
                       "a decimal number out of the range of a double"},
       "error 100003: \"1e-400\" is a decimal number out of the range of a double (value of "
       "SimplePredicate on field x)"},
      {kErrXmlNotWellFormed, {"bad tag", "3", "7"},
       "error 100007: XML is not well-formed: bad tag at line 3, column 7"},
      {424242, {"a", "b"}, "error 424242: a, b"},
      {424243, {}, "error 424243"},
  };
  for (const Row& row : rows) {
    ZTException e(gErrorFormater);
    e.PutErrorMessageList(row.code, row.args);
    EXPECT_EQ(e.GetErrorCode(), row.code);
    EXPECT_EQ(e.GetArguments(), row.args);
    EXPECT_EQ(e.GetMessage(), row.message);
    // what() must give the same text as GetMessage(), so that a handler for std::exception loses
    // nothing.
    EXPECT_STREQ(e.what(), row.message);
  }
}

TEST(ErrorsTest, ThrownExceptionsCopyIntact) {
  try {
    ThrowZTException(260299, std::string("income"));
  } catch (const ZTException& e) {
    // The copy must carry code, arguments and message, because exceptions are also passed on by
    // value.
    ZTException copy(e);
    EXPECT_EQ(copy.GetErrorCode(), 260299);
    EXPECT_EQ(copy.GetArguments(), std::vector<std::string>{"income"});
    EXPECT_EQ(copy.GetMessage(),
              "error 260299: target field income is continuous; a rule set needs a categorical "
              "target");
    // Leaving from inside the handler means that the failure below is reached only when nothing
    // was thrown.
    return;
  }
  ADD_FAILURE() << "nothing thrown";
}

}  // namespace
