/*
 * Converts UTF-16 text to UTF-8 and widens narrow names to XMLCh. ToUtf8 measures its text with
 * Length and hands it to the lenient mode of AppendUtf8, which joins surrogate pairs and passes
 * each code point to PutUtf8 for encoding.
 */
#include "host/xml_text.h"

namespace KVZantor_931 {
namespace xmltext {

namespace {

void PutUtf8(std::string& out, unsigned long c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::size_t AppendUtf8(std::string& out, const char16_t* text, std::size_t n, bool strict) {
  // Each code unit yields at least one byte, so n is a lower bound; text beyond ASCII may still
  // make the string grow.
  out.reserve(out.size() + n);
  for (std::size_t i = 0; i < n; ++i) {
    unsigned long c = text[i];
    if (c >= 0xD800 && c <= 0xDFFF) {
      const bool high = c <= 0xDBFF;
      if (high && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra ++i then
        // steps over the low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<unsigned long>(text[i + 1]) - 0xDC00);
        ++i;
      } else if (strict) {
        return i;
      } else {
        c = 0xFFFD;
      }
    }
    PutUtf8(out, c);
  }
  return n;
}

std::size_t Length(const char16_t* text) {
  std::size_t n = 0;
  if (text != nullptr) {
    while (text[n] != 0) ++n;
  }
  return n;
}

std::string ToUtf8(const char16_t* text) {
  std::string out;
  if (text != nullptr) AppendUtf8(out, text, Length(text), false);
  return out;
}

AsciiName::AsciiName(const char* name) {
  std::size_t n = 0;
  while (name[n] != '\0') ++n;
  XMLCh* target = m_small;
  // The terminator needs a slot too, so 63 characters still fit m_small and 64 go to the heap.
  // Filling m_heap is also what makes Get() answer it.
  if (n >= sizeof m_small / sizeof m_small[0]) {
    m_heap.resize(n + 1);
    target = m_heap.data();
  }
  for (std::size_t i = 0; i < n; ++i) {
    target[i] = static_cast<XMLCh>(static_cast<unsigned char>(name[i]));
  }
  target[n] = 0;
}

}  // namespace xmltext
}  // namespace KVZantor_931
