/*
 * Finds the line of each start tag in a text, pairs those lines with the elements a parse made,
 * and tells from an element where it starts. StartTagLines yields the lines, Attach joins them to
 * the elements by position and registers the table under its document, and the destructor takes it
 * out again. GetLine and SetLine are static and reach the table through the node's owner document.
 * One mutex guards both the registry and the lazily sorted entries.
 */
#include "host/element_lines.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <xercesc/dom/DOM.hpp>

namespace KVZantor_931 {

namespace xc = XERCES_CPP_NAMESPACE;

namespace {

// The tables of the live documents. Xerces' own user data would serve, but
// a document that holds any makes the DOM look it up for every node it
// releases, which cost a tenth of a parse.
std::mutex gTablesMutex;
// A local static is built on first use, so no other static object can meet the map before it
// exists. Callers hold gTablesMutex around every access.
std::unordered_map<const xc::DOMDocument*, const ElementLines*>& Tables() {
  static std::unordered_map<const xc::DOMDocument*, const ElementLines*> tables;
  return tables;
}

// Bytes from 0x80 up count as name starts, so a name in UTF-8 is accepted without being decoded.
bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

// Counts the line breaks of text[from, to) into `line`.
void CountLines(const std::string& text, std::size_t from, std::size_t to, std::uint32_t& line) {
  const char* p = text.data() + from;
  const char* const end = text.data() + to;
  while (p < end) {
    const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (found == nullptr) break;
    ++line;
    p = static_cast<const char*>(found) + 1;
  }
}

}  // namespace

std::vector<std::uint32_t> ElementLines::StartTagLines(const std::string& text,
                                                       std::size_t expected) {
  std::vector<std::uint32_t> lines;
  lines.reserve(expected);
  std::uint32_t line = 1;
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = text.find('<', at);
    if (open == std::string::npos) break;
    CountLines(text, at, open, line);
    at = open + 1;
    // Markup whose text may hold '<': skip it whole.
    const char* end = nullptr;
    if (text.compare(open, 4, "<!--") == 0) {
      end = "-->";
    } else if (text.compare(open, 9, "<![CDATA[") == 0) {
      end = "]]>";
    } else if (text.compare(open, 2, "<?") == 0) {
      end = "?>";
    }
    if (end != nullptr) {
      std::size_t close = text.find(end, open + 1);
      // An unclosed construct swallows the rest of the text, so the next search finds nothing and
      // the loop ends.
      close = close == std::string::npos ? text.size() : close + std::strlen(end);
      // Breaks inside the skipped part still count, or later tags would get too small a line.
      CountLines(text, open, close, line);
      at = close;
      continue;
    }
    if (at < text.size() && IsNameStart(static_cast<unsigned char>(text[at]))) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::unique_ptr<ElementLines> ElementLines::Attach(
    std::vector<std::uint32_t> startTagLines, xc::DOMDocument* document,
    std::vector<const xc::DOMNode*> elements) {
  if (document == nullptr) return nullptr;
  // Every element in document order must have had its start tag.
  if (elements.size() != startTagLines.size()) return nullptr;
  auto table = std::make_unique<ElementLines>();
  table->m_elements = std::move(elements);
  table->m_lines = std::move(startTagLines);
  table->m_document = document;
  std::lock_guard<std::mutex> lock(gTablesMutex);
  // A second table for the same document takes the first one's place in the registry.
  Tables()[document] = table.get();
  return table;
}

void ElementLines::Sort() const {
  m_entries.reserve(m_elements.size());
  for (std::size_t i = 0; i < m_elements.size(); ++i) {
    m_entries.push_back({m_elements[i], m_lines[i]});
  }
  std::vector<const xc::DOMNode*>().swap(m_elements);
  std::vector<std::uint32_t>().swap(m_lines);
  const auto byAddress = [](const Entry& a, const Entry& b) {
    // std::less orders pointers into unrelated memory consistently, which a bare < does not
    // promise.
    return std::less<const xc::DOMNode*>()(a.element, b.element);
  };
  // The DOM's allocator hands out nodes mostly in document order.
  if (!std::is_sorted(m_entries.begin(), m_entries.end(), byAddress)) {
    std::sort(m_entries.begin(), m_entries.end(), byAddress);
  }
  m_sorted = true;
}

ElementLines::~ElementLines() {
  if (m_document == nullptr) return;
  std::lock_guard<std::mutex> lock(gTablesMutex);
  auto found = Tables().find(m_document);
  // A newer table may be registered for this document by now; erasing by key alone would drop that
  // one.
  if (found != Tables().end() && found->second == this) Tables().erase(found);
}

long ElementLines::GetLine(const xc::DOMNode* node) {
  if (node == nullptr || node->getNodeType() != xc::DOMNode::ELEMENT_NODE) return 0;
  const xc::DOMDocument* document = node->getOwnerDocument();
  if (document == nullptr) return 0;
  std::lock_guard<std::mutex> lock(gTablesMutex);
  const auto registered = Tables().find(document);
  if (registered == Tables().end()) return 0;
  const ElementLines* table = registered->second;
  if (!table->m_added.empty()) {
    const auto added = table->m_added.find(node);
    if (added != table->m_added.end()) return added->second;
  }
  // Sort runs under the lock taken above, because it changes mutable members of a table that
  // several threads may query.
  if (!table->m_sorted) table->Sort();
  const auto found = std::lower_bound(
      table->m_entries.begin(), table->m_entries.end(), node,
      [](const Entry& entry, const xc::DOMNode* key) {
        return std::less<const xc::DOMNode*>()(entry.element, key);
      });
  return found != table->m_entries.end() && found->element == node ? found->line : 0;
}

void ElementLines::SetLine(const xc::DOMNode* node, long line) {
  if (node == nullptr || node->getNodeType() != xc::DOMNode::ELEMENT_NODE || line <= 0) return;
  const xc::DOMDocument* document = node->getOwnerDocument();
  if (document == nullptr) return;
  std::lock_guard<std::mutex> lock(gTablesMutex);
  const auto registered = Tables().find(document);
  if (registered == Tables().end()) return;
  // A repeated call overwrites the earlier line. The entry is kept apart from the sorted list, so
  // adding one needs no new sort.
  registered->second->m_added[node] = static_cast<std::uint32_t>(line);
}

}  // namespace KVZantor_931
