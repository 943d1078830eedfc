/*
 * Walks the raw text once from front to back, without building a tree, and counts elements,
 * nesting, attributes, namespace declarations and distinct names. The first bytes choose a
 * code-unit layout, and a scanner compiled for that layout does the walk. Its methods share one
 * cursor, each leaving it where the next has to start. A broken limit throws at once, while text
 * that ends early or holds a DOCTYPE just stops the walk with the counts so far.
 */
#include "host/xml_shape_scan.h"

#include <cstring>
#include <initializer_list>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/zt_exception.h"

namespace KVZantor_931 {

namespace {

// The code-unit layouts Xerces recognises from the first bytes.
enum class Layout { kBytes, kUtf16Le, kUtf16Be, kUcs4Le, kUcs4Be };

Layout DetectLayout(const unsigned char* p, std::size_t n) {
  auto starts = [p, n](std::initializer_list<unsigned char> bytes) {
    // The length is tested first, so a text shorter than the pattern, even an empty one, is never
    // read past its end.
    if (n < bytes.size()) return false;
    std::size_t i = 0;
    for (unsigned char b : bytes) {
      if (p[i++] != b) return false;
    }
    return true;
  };
  // The four-byte patterns have to be tried before the two-byte ones: FF FE 00 00 also begins with
  // FF FE and would otherwise be taken for UTF-16.
  if (starts({0xFF, 0xFE, 0x00, 0x00}) || starts({0x3C, 0x00, 0x00, 0x00})) return Layout::kUcs4Le;
  if (starts({0x00, 0x00, 0xFE, 0xFF}) || starts({0x00, 0x00, 0x00, 0x3C})) return Layout::kUcs4Be;
  if (starts({0xFF, 0xFE}) || starts({0x3C, 0x00})) return Layout::kUtf16Le;
  if (starts({0xFE, 0xFF}) || starts({0x00, 0x3C})) return Layout::kUtf16Be;
  return Layout::kBytes;
}

template <Layout L>
struct Units {
  static constexpr std::size_t kWidth =
      L == Layout::kBytes ? 1 : (L == Layout::kUtf16Le || L == Layout::kUtf16Be) ? 2 : 4;
  static char32_t At(const unsigned char* p, std::size_t i) {
    // The index counts units, not bytes: unit 3 of a UTF-16 text starts at byte 6.
    const unsigned char* u = p + i * kWidth;
    switch (L) {
      case Layout::kBytes:
        return u[0];
      case Layout::kUtf16Le:
        return static_cast<char32_t>(u[0] | (u[1] << 8));
      case Layout::kUtf16Be:
        return static_cast<char32_t>((u[0] << 8) | u[1]);
      case Layout::kUcs4Le:
        // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24
        // would not fit a signed int.
        return static_cast<char32_t>(u[0]) | (static_cast<char32_t>(u[1]) << 8) |
               (static_cast<char32_t>(u[2]) << 16) | (static_cast<char32_t>(u[3]) << 24);
      case Layout::kUcs4Be:
        return (static_cast<char32_t>(u[0]) << 24) | (static_cast<char32_t>(u[1]) << 16) |
               (static_cast<char32_t>(u[2]) << 8) | static_cast<char32_t>(u[3]);
    }
    return 0;
  }
  // A unit that starts a character: not a UTF-8 continuation byte, not a
  // low surrogate.
  static bool StartsCharacter(char32_t c) {
    // In UTF-8 the bytes C3 A9 are one character: A9 masked with C0 gives 80, so only C3 counts.
    if (kWidth == 1) return (c & 0xC0) != 0x80;
    if (kWidth == 2) return c < 0xDC00 || c > 0xDFFF;
    return true;
  }
};

// Units can be far larger than a char, so they are compared directly instead of being passed to
// the C library's isspace.
bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

template <Layout L>
class Scanner {
 public:
  using U = Units<L>;

  // Nothing is copied: the text and the limits must outlive the scanner. The division drops an
  // incomplete last unit, so 7 bytes of UTF-16 give 3 units.
  Scanner(const std::string& text, const XmlLimits& limits)
      : m_bytes(reinterpret_cast<const unsigned char*>(text.data())),
        m_size(text.size() / U::kWidth),
        m_limits(limits) {}

  XmlShape Run() {
    // Done before the walk, so a NUL is recorded even when the loop stops early.
    FindNul();
    while (m_at < m_size) {
      const std::size_t textStart = m_at;
      const bool more = SkipTo('<');
      Piece("text", textStart, m_at);
      if (!more) break;
      const std::size_t markupStart = m_at;
      ++m_at;
      if (m_at >= m_size) break;
      const char32_t c = At(m_at);
      if (c == '!') {
        if (Follows("!--")) {
          const bool closed = SkipPast("-->");
          // For <!--ab--> at unit 0 the content starts at 4 and the cursor ends at 9, so the range
          // is [4, 6), two units. An unclosed comment is measured up to the end of the text.
          Piece("comment", markupStart + 4, closed ? m_at - 3 : m_at);
          if (!closed) break;
        } else if (Follows("![CDATA[")) {
          const bool closed = SkipPast("]]>");
          Piece("CDATA section", markupStart + 9, closed ? m_at - 3 : m_at);
          if (!closed) break;
        } else {
          break;  // a DOCTYPE, which the parser refuses
        }
      } else if (c == '?') {
        const bool closed = SkipPast("?>");
        Piece("processing instruction", markupStart + 2, closed ? m_at - 2 : m_at);
        if (!closed) break;
      } else if (c == '/') {
        const bool closed = SkipPast(">");
        Piece("name", markupStart + 2, closed ? m_at - 1 : m_at);
        if (!closed) break;
        // The name is not matched against the start tag. An end tag with nothing open is ignored,
        // since taking the back of an empty vector is undefined.
        if (!m_scopes.empty()) {
          m_inScope -= m_scopes.back();
          m_scopes.pop_back();
        }
      } else if (!StartTag()) {
        break;
      }
    }
    m_shape.distinctNames = m_names.size();
    return m_shape;
  }

 private:
  char32_t At(std::size_t i) const { return U::At(m_bytes, i); }

  // Refuses the piece of text of units [from, to) when it is longer than
  // the bound (an empty or overlapping range is no piece).
  void Piece(const char* what, std::size_t from, std::size_t to) {
    // Lengths are in units but the bound is in bytes. With a bound of 1000 bytes, UTF-16 text may
    // have 500 units in one piece and is refused at 501.
    if (to > from && to - from > m_limits.maxPieceBytes / U::kWidth) {
      Over((std::string("bytes in one ") + what).c_str(), m_limits.maxPieceBytes, from);
    }
  }

  // Moves to the next `c`; false at the end of the text.
  bool SkipTo(char32_t c) {
    // A byte search is right only for one-byte units. In little-endian UTF-16, U+013C is stored as
    // 3C 01, and a byte search would mistake its first half for '<'.
    if (U::kWidth == 1) {
      const void* hit = std::memchr(m_bytes + m_at, static_cast<int>(c), m_size - m_at);
      if (hit == nullptr) {
        m_at = m_size;
        return false;
      }
      m_at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - m_bytes);
      return true;
    }
    while (m_at < m_size && At(m_at) != c) ++m_at;
    return m_at < m_size;
  }

  bool Follows(const char* ascii) const {
    const std::size_t n = std::strlen(ascii);
    // The cursor never passes m_size, so this subtraction cannot wrap. The cursor stays put
    // whether or not the text matches.
    if (m_size - m_at < n) return false;
    for (std::size_t k = 0; k < n; ++k) {
      if (At(m_at + k) != static_cast<unsigned char>(ascii[k])) return false;
    }
    return true;
  }

  // Moves past the next `ascii`; false when it never comes.
  bool SkipPast(const char* ascii) {
    for (;;) {
      if (!SkipTo(static_cast<unsigned char>(ascii[0]))) return false;
      if (Follows(ascii)) {
        m_at += std::strlen(ascii);
        return true;
      }
      // Advances by one unit only, so overlapping starts are not lost: in "--->" the match fails
      // at 0 and succeeds at 1.
      ++m_at;
    }
  }

  void SkipSpace() {
    while (m_at < m_size && IsSpace(At(m_at))) ++m_at;
  }

  // A view of the raw bytes, prefix included, valid only while the text lives. Names are thus
  // compared as encoded, without conversion.
  std::string_view Name(std::size_t from, std::size_t to) const {
    return std::string_view(reinterpret_cast<const char*>(m_bytes) + from * U::kWidth,
                            (to - from) * U::kWidth);
  }

  void NoteName(std::string_view name) {
    // A document repeats a few names over and over: a name met lately is
    // known to the set already, and a small table of the names met last
    // spares hashing it again.
    std::string_view& recent = m_recent[RecentSlot(name)];
    if (recent == name) return;
    // The size is tested only when a name is new. A clash in the small table costs one more set
    // lookup but never changes the count.
    if (m_names.insert(name).second && m_names.size() > m_limits.maxDistinctNames) {
      Over("distinct element and attribute names", m_limits.maxDistinctNames);
    }
    recent = name;
  }

  static std::size_t RecentSlot(std::string_view name) {
    if (name.empty()) return 0;
    const auto first = static_cast<unsigned char>(name.front());
    const auto last = static_cast<unsigned char>(name.back());
    // For "id" this is 2 * 31 + 105 * 7 + 100 = 897, which leaves slot 1 of 64.
    return (name.size() * 31 + first * 7 + last) % kRecentSlots;
  }

  bool IsNamespaceDeclaration(std::size_t from, std::size_t to) const {
    static const char kXmlns[] = "xmlns";
    if (to - from < 5) return false;
    for (std::size_t k = 0; k < 5; ++k) {
      if (At(from + k) != static_cast<unsigned char>(kXmlns[k])) return false;
    }
    // Accepts "xmlns" and "xmlns:a" but not "xmlnsa", which is an ordinary attribute.
    return to - from == 5 || At(from + 5) == ':';
  }

  // Reads a start tag from its name on; false when the text ends inside.
  bool StartTag() {
    if (!ElementName()) return false;
    std::size_t attributes = 0;
    std::size_t declarations = 0;
    for (;;) {
      SkipSpace();
      if (m_at >= m_size) return false;
      const char32_t c = At(m_at);
      if (c == '>') {
        ++m_at;
        // Pushed even when zero, so that each end tag has an entry of its own to pop.
        m_scopes.push_back(declarations);
        m_inScope += declarations;
        return true;
      }
      // An empty element has no children, so its declarations are dropped and nothing is pushed.
      // Run then passes over the remaining '>' as text.
      if (c == '/') {
        ++m_at;
        return true;
      }
      if (!Attribute(attributes, declarations)) return false;
    }
  }

  // Reads the element's name and counts the element against the limits;
  // false when the text ends inside the name.
  bool ElementName() {
    const std::size_t nameStart = m_at;
    while (m_at < m_size) {
      const char32_t c = At(m_at);
      if (IsSpace(c) || c == '/' || c == '>') break;
      ++m_at;
    }
    // Measured before the end-of-text test, so an overlong name is refused even when the text ends
    // inside it.
    Piece("name", nameStart, m_at);
    if (m_at >= m_size) return false;
    if (++m_shape.elements > m_limits.maxElements) Over("elements", m_limits.maxElements);
    // m_scopes holds the open ancestors, so this element's depth is one more. With a limit of 3, a
    // fourth level is refused, even if the element is empty.
    if (m_scopes.size() + 1 > static_cast<std::size_t>(m_limits.maxDepth)) {
      ThrowZTException(kErrDocumentTooDeep, std::to_string(m_limits.maxDepth));
    }
    NoteName(Name(nameStart, m_at));
    return true;
  }

  // Reads one attribute, name and quoted value, counting it (and a
  // namespace declaration) against the limits; false when the text ends
  // inside it.
  bool Attribute(std::size_t& attributes, std::size_t& declarations) {
    const std::size_t attributeStart = m_at;
    while (m_at < m_size) {
      const char32_t a = At(m_at);
      if (IsSpace(a) || a == '=' || a == '>' || a == '/') break;
      ++m_at;
    }
    Piece("name", attributeStart, m_at);
    // StartTag has already consumed spaces, '>' and '/', so an empty name means a stray '='.
    // Without the step forward its loop would never end.
    if (m_at == attributeStart) {
      ++m_at;  // not XML; the parser will say so
      return true;
    }
    if (++attributes > m_limits.maxAttributesPerElement) {
      Over("attributes on one element", m_limits.maxAttributesPerElement, attributeStart);
    }
    // The counter goes up only for a declaration, as && stops early otherwise. With 5 in scope
    // from ancestors and a limit of 6, the first one here passes and the second throws.
    if (IsNamespaceDeclaration(attributeStart, m_at) &&
        m_inScope + ++declarations > m_limits.maxNamespaceDeclarations) {
      Over("namespace declarations in scope", m_limits.maxNamespaceDeclarations, attributeStart);
    }
    NoteName(Name(attributeStart, m_at));
    SkipSpace();
    if (m_at < m_size && At(m_at) == '=') {
      ++m_at;
      SkipSpace();
    }
    if (m_at >= m_size) return false;
    const char32_t quote = At(m_at);
    // The value runs to the same kind of quote that opened it, so '>', '/' or '<' inside does not
    // end the tag. Without a quote, the next turn of StartTag reads on from here as another
    // attribute.
    if (quote == '"' || quote == '\'') {
      const std::size_t valueStart = ++m_at;
      const bool closed = SkipTo(quote);
      Piece("attribute value", valueStart, m_at);
      if (!closed) return false;
      ++m_at;
    }
    return true;
  }

  [[noreturn]] void Over(const char* what, std::size_t limit) {
    ThrowZTException(kErrDocumentOverLimit, what, std::to_string(limit));
  }
  // Finding the line means rereading the text from its start, a cost paid only when about to
  // throw.
  [[noreturn]] void Over(const char* what, std::size_t limit, std::size_t at) {
    long long line = 0;
    long long column = 0;
    Place(at, line, column);
    ThrowZTException(kErrDocumentOverLimit,
                     std::string(what) + " (line " + std::to_string(line) + ")",
                     std::to_string(limit));
  }

  // Line and column of unit `at`; CR LF, CR and LF end lines.
  void Place(std::size_t at, long long& line, long long& column) const {
    line = 1;
    column = 1;
    for (std::size_t i = 0; i < at; ++i) {
      const char32_t c = At(i);
      if (c == '\n' || (c == '\r' && (i + 1 == m_size || At(i + 1) != '\n'))) {
        ++line;
        column = 1;
      } else if (c != '\r' && U::StartsCharacter(c)) {
        ++column;
      }
    }
  }

  void FindNul() {
    std::size_t at = 0;
    // Wider layouts hold zero bytes in ordinary characters ('<' is 3C 00), so there a whole unit
    // must be zero.
    if (U::kWidth == 1) {
      const void* hit = std::memchr(m_bytes, 0, m_size);
      if (hit == nullptr) return;
      at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - m_bytes);
    } else {
      while (at < m_size && At(at) != 0) ++at;
      if (at == m_size) return;
    }
    m_shape.hasNul = true;
    Place(at, m_shape.nulLine, m_shape.nulColumn);
  }

  const unsigned char* m_bytes;
  std::size_t m_size;  // in units
  const XmlLimits& m_limits;
  std::size_t m_at = 0;
  std::vector<std::size_t> m_scopes;  // namespace declarations of each open element
  // Always the sum of m_scopes, kept up to date so that each declaration needs no new summing.
  std::size_t m_inScope = 0;
  // The views point into the scanned text, so the set stores no characters itself.
  std::unordered_set<std::string_view> m_names;
  static constexpr std::size_t kRecentSlots = 64;
  std::string_view m_recent[kRecentSlots];  // names met lately (empty: none)
  XmlShape m_shape;
};

template <Layout L>
XmlShape Scan(const std::string& text, const XmlLimits& limits) {
  return Scanner<L>(text, limits).Run();
}

}  // namespace

XmlShape ScanXmlShape(const std::string& text, const XmlLimits& limits) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  switch (DetectLayout(p, text.size())) {
    case Layout::kBytes:
      return Scan<Layout::kBytes>(text, limits);
    case Layout::kUtf16Le:
      return Scan<Layout::kUtf16Le>(text, limits);
    case Layout::kUtf16Be:
      return Scan<Layout::kUtf16Be>(text, limits);
    case Layout::kUcs4Le:
      return Scan<Layout::kUcs4Le>(text, limits);
    case Layout::kUcs4Be:
      return Scan<Layout::kUcs4Be>(text, limits);
  }
  // Each Layout value returns above; this gives the function a result on the remaining path.
  return XmlShape();
}

}  // namespace KVZantor_931
