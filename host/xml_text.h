// Internal text helpers of the host library (not exported): UTF-16 to
// UTF-8 conversion and the ASCII-name buffer used for DOM look-ups.
#ifndef KVHOST_XML_TEXT_H_
#define KVHOST_XML_TEXT_H_

#include <cstddef>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

namespace KVZantor_931 {
namespace xmltext {

// Appends the UTF-8 form of text[0..n) to `out`. An unpaired surrogate
// gives U+FFFD when `strict` is false; when it is true the index of the
// first one is returned and `out` is left partly written. Returns n when
// every character was converted.
std::size_t AppendUtf8(std::string& out, const char16_t* text, std::size_t n, bool strict);

// UTF-8 of a null-terminated text (U+FFFD for unpaired surrogates); the
// empty text for null.
std::string ToUtf8(const char16_t* text);

std::size_t Length(const char16_t* text);

// An ASCII name widened to XMLCh without allocating for names of up to 63
// characters.
class AsciiName {
 public:
  explicit AsciiName(const char* name);
  const XMLCh* Get() const { return m_heap.empty() ? m_small : m_heap.data(); }

 private:
  XMLCh m_small[64];
  std::vector<XMLCh> m_heap;
};

}  // namespace xmltext
}  // namespace KVZantor_931

#endif  // KVHOST_XML_TEXT_H_
