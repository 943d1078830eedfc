// The escaping of text quoted in messages: what a terminal would act on is
// escaped, every printable character of UTF-8 text is kept.
#include <gtest/gtest.h>

#include <string>

#include "frontend/error_text.h"

namespace {

using ruleset_frontend::EscapeControlBytes;

TEST(ErrorText, ControlsAreEscapedAndTextIsKept) {
  struct Row {
    const char* what;
    std::string text;
    std::string shown;
  };
  const Row rows[] = {
      {"C0 controls and DEL", std::string("a\0\x1b[2J\x7f", 7), "a\\x00\\x1B[2J\\x7F"},
      {"C1 control in UTF-8", "\xc2\x9b" "2J", "\\u009B2J"},
      {"lone C1 byte", "\x9b" "2J", "\\x9B2J"},
      {"lone bytes 0x80 and 0x9F", "\x80\x9f", "\\x80\\x9F"},
      {"C1 byte after a cut sequence", "\xe2\x9b", "\xe2\\x9B"},
      {"C1 byte after an overlong lead", "\xc0\x9b", "\xc0\\x9B"},
      {"C1 byte after a surrogate lead", "\xed\xa0\x80", "\xed\xa0\\x80"},
      {"other bytes of no character", "\xa0\xff", "\xa0\xff"},
      {"UTF-8 with continuation bytes 0x80 to 0x9F", "\xd0\x80 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\xd0\x80 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"Latin-1 letters in UTF-8", "caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9 \xc2\xa0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(EscapeControlBytes(row.text), row.shown);
  }
}

}  // namespace
