#include "host/element_lines.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include <xercesc/dom/DOM.hpp>

namespace KVZantor_931 {

namespace xc = XERCES_CPP_NAMESPACE;

namespace {

const XMLCh kLinesKey[] = {u'k', u'v', u'h', u'o', u's', u't', u'-', u'l',
                           u'i', u'n', u'e', u's', 0};

bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

// Counts the line breaks of text[from, to) into `line`.
void CountLines(const std::string& text, std::size_t from, std::size_t to, std::uint32_t& line) {
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] == '\n') ++line;
  }
}

// The start line of every start tag of `text`, in text order.
std::vector<std::uint32_t> StartTagLines(const std::string& text) {
  std::vector<std::uint32_t> lines;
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
      close = close == std::string::npos ? text.size() : close + std::strlen(end);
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

}  // namespace

std::unique_ptr<ElementLines> ElementLines::Attach(const std::string& text,
                                                   xc::DOMDocument* document) {
  if (document == nullptr) return nullptr;
  const std::vector<std::uint32_t> lines = StartTagLines(text);
  auto table = std::make_unique<ElementLines>();
  table->m_entries.reserve(lines.size());
  // Every element in document order must have had its start tag.
  for (const xc::DOMNode* node = document->getDocumentElement(); node != nullptr;) {
    if (node->getNodeType() == xc::DOMNode::ELEMENT_NODE) {
      if (table->m_entries.size() == lines.size()) return nullptr;
      table->m_entries.push_back({node, lines[table->m_entries.size()]});
    }
    if (const xc::DOMNode* child = node->getFirstChild()) {
      node = child;
      continue;
    }
    while (node != nullptr && node->getNextSibling() == nullptr) node = node->getParentNode();
    if (node == nullptr || node == document) break;
    node = node->getNextSibling();
  }
  if (table->m_entries.size() != lines.size()) return nullptr;
  const auto byAddress = [](const Entry& a, const Entry& b) {
    return std::less<const xc::DOMNode*>()(a.element, b.element);
  };
  // The DOM's allocator hands out nodes mostly in document order.
  if (!std::is_sorted(table->m_entries.begin(), table->m_entries.end(), byAddress)) {
    std::sort(table->m_entries.begin(), table->m_entries.end(), byAddress);
  }
  document->setUserData(kLinesKey, table.get(), nullptr);
  return table;
}

long ElementLines::GetLine(const xc::DOMNode* node) {
  if (node == nullptr || node->getNodeType() != xc::DOMNode::ELEMENT_NODE) return 0;
  const xc::DOMDocument* document = node->getOwnerDocument();
  if (document == nullptr) return 0;
  const auto* table = static_cast<const ElementLines*>(document->getUserData(kLinesKey));
  if (table == nullptr) return 0;
  const auto found = std::lower_bound(
      table->m_entries.begin(), table->m_entries.end(), node,
      [](const Entry& entry, const xc::DOMNode* key) {
        return std::less<const xc::DOMNode*>()(entry.element, key);
      });
  return found != table->m_entries.end() && found->element == node ? found->line : 0;
}

}  // namespace KVZantor_931
