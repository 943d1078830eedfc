// The UTF-8 rule of the host and its front ends: which byte sequences are
// characters. Header-only, so any layer may use it without a link.
#ifndef KVHOST_UTF8_H_
#define KVHOST_UTF8_H_

#include <cstddef>
#include <string_view>

namespace KVZantor_931 {

// The length of the UTF-8 sequence that starts `text` at `i` (1 for an
// ASCII byte; overlong forms, surrogates and code points above U+10FFFF
// refused), or 0 when none starts there.
inline std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

}  // namespace KVZantor_931

#endif  // KVHOST_UTF8_H_
