/*
 * Converts UTF-16 text to 8-bit text along one of two paths, chosen once from the encoding name in
 * the constructor. UTF-8 is written by xmltext and leaves m_transcoder null; another encoding gets
 * a Xerces transcoder, which is then fed the text block by block. Both paths check the surrogate
 * pairs first, so a malformed text is refused before Xerces sees it.
 */
#include "host/transcoder.h"

#include <cctype>
#include <memory>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "host/xml_text.h"
#include "host/zt_exception.h"

namespace KVZantor_931 {

namespace {

using XERCES_CPP_NAMESPACE::XMLPlatformUtils;
using XERCES_CPP_NAMESPACE::XMLTranscoder;
using XERCES_CPP_NAMESPACE::XMLTransService;

// Letter case, hyphens and underscores do not count: "UTF_8" becomes "utf8". A name with nothing
// left, such as "-", passes like the empty one.
bool IsUtf8Name(const std::string& name) {
  std::string lower;
  for (char c : name) {
    if (c != '-' && c != '_') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower.empty() || lower == "utf8";
}

}  // namespace

ZantorTranscoder::ZantorTranscoder(const std::string& encoding)
    : m_encoding(encoding), m_isUtf8(IsUtf8Name(encoding)) {
  if (m_isUtf8) return;
  XMLCh* name = XERCES_CPP_NAMESPACE::XMLString::transcode(encoding.c_str());
  XMLTransService::Codes result = XMLTransService::Ok;
  XMLTranscoder* transcoder = nullptr;
  try {
    transcoder = XMLPlatformUtils::fgTransService->makeNewTranscoderFor(name, result, 16 * 1024);
  } catch (const XERCES_CPP_NAMESPACE::XMLException&) {
    transcoder = nullptr;
  }
  // Xerces allocated the name, so it is released through Xerces, and before the throw below, which
  // would otherwise leak it.
  XERCES_CPP_NAMESPACE::XMLString::release(&name);
  if (transcoder == nullptr || result != XMLTransService::Ok) {
    // Still a raw pointer here: m_transcoder takes ownership only after this check.
    delete transcoder;
    ThrowZTException(kErrUnknownEncoding, encoding);
  }
  m_transcoder.reset(transcoder);
}

// Defined here because the header only forward-declares XMLTranscoder, and unique_ptr needs the
// complete type to delete it.
ZantorTranscoder::~ZantorTranscoder() = default;

std::string ZantorTranscoder::transcodeTo(const char16_t* text) const {
  std::string out;
  if (text == nullptr || text[0] == 0) return out;
  std::string scratch;  // surrogate check only, for other encodings
  const std::size_t n = xmltext::Length(text);
  const std::size_t converted = m_isUtf8 ? xmltext::AppendUtf8(out, text, n, true)
                                         : xmltext::AppendUtf8(scratch, text, n, true);
  if (converted != n) {
    ThrowZTException(kErrTranscoding,
                     "unpaired surrogate at character " + std::to_string(converted));
  }
  if (m_isUtf8) return out;
  // Characters the encoding cannot represent are refused rather than
  // replaced: a replaced text could silently meet another category.
  XMLByte buffer[4096];
  std::size_t done = 0;
  // done and eaten count UTF-16 units, bytes counts output; a text that overfills the buffer takes
  // further rounds, each starting at done.
  while (done < n) {
    XMLSize_t eaten = 0;
    XMLSize_t bytes = 0;
    try {
      bytes = m_transcoder->transcodeTo(reinterpret_cast<const XMLCh*>(text) + done, n - done,
                                        buffer, sizeof buffer, eaten, XMLTranscoder::UnRep_Throw);
    } catch (const XERCES_CPP_NAMESPACE::XMLException&) {
      ThrowZTException(kErrTranscoding, "a character at or after position " +
                                            std::to_string(done) + " cannot be written in " +
                                            m_encoding);
    }
    // Without this check a round that consumes nothing would repeat forever.
    if (eaten == 0) {
      ThrowZTException(kErrTranscoding, "no progress transcoding to " + m_encoding);
    }
    out.append(reinterpret_cast<const char*>(buffer), bytes);
    done += eaten;
  }
  return out;
}

}  // namespace KVZantor_931
