// ZantorTranscoder: turns the DOM's UTF-16 text into 8-bit text of a named
// encoding through Xerces-C's transcoding service. One thread at a time.
#ifndef KVHOST_TRANSCODER_H_
#define KVHOST_TRANSCODER_H_

#include <memory>
#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "host/export.h"

XERCES_CPP_NAMESPACE_BEGIN
class XMLTranscoder;
XERCES_CPP_NAMESPACE_END

namespace KVZantor_931 {

class KVHOST_API ZantorTranscoder {
 public:
  // Raises ZTException (kErrUnknownEncoding) for an encoding Xerces does
  // not know. Xerces must be initialised (see XercesRuntime). UTF-8 (any
  // spelling: utf8, UTF_8, ...) and the empty name are converted without
  // Xerces.
  explicit ZantorTranscoder(const std::string& encoding);
  ~ZantorTranscoder();
  ZantorTranscoder(const ZantorTranscoder&) = delete;
  ZantorTranscoder& operator=(const ZantorTranscoder&) = delete;

  // The 8-bit text of `text`; the empty text for null. Raises ZTException
  // (kErrTranscoding) for an unpaired surrogate and for a character the
  // encoding cannot represent: nothing is replaced, since a replaced text
  // could silently equal another category.
  std::string transcodeTo(const char16_t* text) const;
  const std::string& GetEncoding() const { return m_encoding; }
  // True when the text is written as UTF-8: then distinct texts always
  // give distinct results (other encodings may write two characters alike).
  bool IsUtf8() const { return m_isUtf8; }

 private:
  std::string m_encoding;
  std::unique_ptr<XERCES_CPP_NAMESPACE::XMLTranscoder> m_transcoder;
  bool m_isUtf8 = false;  // fast path without Xerces
};

}  // namespace KVZantor_931

#endif  // KVHOST_TRANSCODER_H_
