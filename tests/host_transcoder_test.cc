// Transcoding DOM text into named 8-bit encodings.
#include <gtest/gtest.h>

#include "host/translation_framework.h"

namespace {

using namespace KVZantor_931;

// Checks that UTF-16 text becomes the exact bytes of a named encoding, and that text or names that
// cannot be handled raise a ZTException with its own code. The fixture's runtime member is built
// before each test body and destroyed after it, so every transcoder, being a local, lives inside
// its lifetime. The last test goes through a translator, which starts without a transcoder and has
// one installed and then replaced.
class TranscoderTest : public testing::Test {
 protected:
  XercesRuntime m_runtime;
};

TEST_F(TranscoderTest, EncodesIntoTheNamedEncoding) {
  struct Row {
    const char* encoding;
    std::u16string text;
    std::string bytes;
  };
  const Row rows[] = {
      {"UTF-8", u"caf\u00E9 \u20AC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"utf8", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"ISO-8859-1", u"caf\u00E9", "caf\xE9"},
      {"ISO-8859-15", u"\u20AC", "\xA4"},
      {"US-ASCII", u"plain", "plain"},
      {"windows-1252", u"\u20AC", "\x80"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.encoding);
    ZantorTranscoder transcoder(row.encoding);
    // The name comes back as it was given: "utf8" is not rewritten to "UTF-8".
    EXPECT_EQ(transcoder.GetEncoding(), row.encoding);
    EXPECT_EQ(transcoder.transcodeTo(row.text.c_str()), row.bytes);
    // Null text gives an empty string and not an error.
    EXPECT_EQ(transcoder.transcodeTo(nullptr), "");
    EXPECT_TRUE(BaseTranslator::IsEqual(&transcoder, row.text.c_str(), row.bytes));
    EXPECT_FALSE(BaseTranslator::IsEqual(&transcoder, u"other", row.bytes));
  }
}

TEST_F(TranscoderTest, RefusesWhatItCannotWrite) {
  struct Row {
    const char* encoding;
    std::u16string text;
  };
  const Row rows[] = {
      {"ISO-8859-1", u"\u20AC"},          // no euro sign in Latin-1
      {"US-ASCII", u"caf\u00E9"},
      {"UTF-8", std::u16string(1, u'\xD800') + u"x"},  // unpaired high surrogate
      {"UTF-8", std::u16string(1, u'\xDC00')},         // lone low surrogate
      {"ISO-8859-1", std::u16string(1, u'\xD800')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.encoding);
    // Built outside the try block, so that only the conversion can satisfy the expected error.
    ZantorTranscoder transcoder(row.encoding);
    try {
      transcoder.transcodeTo(row.text.c_str());
      ADD_FAILURE() << "no error";
    } catch (const ZTException& e) {
      EXPECT_EQ(e.GetErrorCode(), kErrTranscoding);
    }
    // The comparison answers false where transcodeTo throws. A converter that put "?" in place of
    // the euro sign would make the first row equal and fail here.
    EXPECT_FALSE(BaseTranslator::IsEqual(&transcoder, row.text.c_str(), "?"));
  }
}

TEST_F(TranscoderTest, UnknownEncodingIsNamed) {
  try {
    ZantorTranscoder transcoder("no-such-encoding");
    ADD_FAILURE() << "no error";
  } catch (const ZTException& e) {
    EXPECT_EQ(e.GetErrorCode(), kErrUnknownEncoding);
    EXPECT_EQ(e.GetArguments(), std::vector<std::string>{"no-such-encoding"});
    EXPECT_NE(e.GetMessage().find("no-such-encoding"), std::string::npos);
  }
}

TEST_F(TranscoderTest, TranslatorInstallsAndReplacesItsTranscoder) {
  PMMLTranslator translator("t");
  EXPECT_EQ(translator.GetTranscoder(), nullptr);
  // With no transcoder installed the text is still written, as UTF-8: U+00E9 becomes the two bytes
  // C3 A9, against the single E9 once ISO-8859-1 is installed.
  EXPECT_EQ(translator.Transcode(u"caf\u00E9"), "caf\xC3\xA9");  // UTF-8 before any
  translator.CreateTranscoder("ISO-8859-1");
  ASSERT_NE(translator.GetTranscoder(), nullptr);
  EXPECT_EQ(translator.Transcode(u"caf\u00E9"), "caf\xE9");
  translator.CreateTranscoder("UTF-8");
  EXPECT_EQ(translator.GetTranscoder()->GetEncoding(), "UTF-8");
  EXPECT_THROW(translator.CreateTranscoder("bogus-42"), ZTException);
}

}  // namespace
