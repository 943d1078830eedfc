#include "frontend/error_text.h"

namespace ruleset_frontend {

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

std::string DescribeZtException(const KVZantor_931::ZTException& e) {
  const std::string prefix = "error " + std::to_string(e.GetErrorCode());
  const std::string& text = e.GetMessage();
  // The message and the place quote the document; each is escaped, the
  // line break between them is the program's own.
  std::string description = EscapeControlBytes(
      text.compare(0, prefix.size(), prefix) == 0 ? text : prefix + ": " + text);
  if (!e.GetLocation().empty()) {
    description += "\n  where: " + EscapeControlBytes(e.GetLocation());
  }
  return description;
}

}  // namespace ruleset_frontend
