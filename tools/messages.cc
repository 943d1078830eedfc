/*
 * Writes diagnostic lines to standard error. Message joins program name, escaped text and line
 * feed into one string, so that WriteToStandardError hands over the whole line in a single write.
 */
#include "messages.h"

#include "platform.h"

namespace ruleset_cli {

void WriteToStandardError(std::string_view text) {
  [[maybe_unused]] const std::ptrdiff_t n = WriteSome(kStandardError, text.data(), text.size());
}

std::string EscapeControlBytes(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      const auto next = static_cast<unsigned char>(text[++i]);
      out += "\\u00";
      out.push_back(kHex[next >> 4]);
      out.push_back(kHex[next & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

void Message(const std::string& text) {
  WriteToStandardError(std::string(kProgramName) + ": " + EscapeControlBytes(text) + "\n");
}

}  // namespace ruleset_cli
