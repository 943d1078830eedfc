#include "frontend/error_text.h"

#include "host/utf8.h"

namespace ruleset_frontend {

std::string EscapeControlBytes(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto escape = [](std::string& out, const char* prefix, unsigned char c) {
    out += prefix;
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) {
        escape(out, "\\x", c);
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    const std::size_t length = KVZantor_931::Utf8SequenceLength(text, i);
    if (length == 0) {
      // A byte of no UTF-8 character: 0x80 to 0x9F are the C1 controls of
      // an 8-bit terminal (0x9B starts a control sequence there).
      if (c <= 0x9F) {
        escape(out, "\\x", c);
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
    } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      escape(out, "\\u00", static_cast<unsigned char>(text[i + 1]));  // U+0080 to U+009F
      i += 2;
    } else {
      out.append(text.substr(i, length));
      i += length;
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
