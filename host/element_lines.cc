#include "host/element_lines.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include <xercesc/dom/DOM.hpp>

namespace KVZantor_931 {

namespace xc = XERCES_CPP_NAMESPACE;

namespace {

// The table of each document that has one.
struct Registry {
  std::mutex mutex;
  std::unordered_map<const xc::DOMDocument*, const ElementLines*> tables;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: used until exit
  return *registry;
}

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
  auto table = std::make_unique<ElementLines>();
  table->m_lines = StartTagLines(text);
  // Every element in document order must have had its start tag.
  std::size_t elements = 0;
  for (const xc::DOMNode* node = document->getDocumentElement(); node != nullptr;) {
    if (node->getNodeType() == xc::DOMNode::ELEMENT_NODE) ++elements;
    if (const xc::DOMNode* child = node->getFirstChild()) {
      node = child;
      continue;
    }
    while (node != nullptr && node->getNextSibling() == nullptr) node = node->getParentNode();
    if (node == nullptr || node == document) break;
    node = node->getNextSibling();
  }
  if (elements != table->m_lines.size()) return nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.tables[document] = table.get();
  table->m_document = document;
  return table;
}

ElementLines::~ElementLines() {
  if (m_document == nullptr) return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // A later document at the same address keeps its own entry.
  auto it = registry.tables.find(m_document);
  if (it != registry.tables.end() && it->second == this) registry.tables.erase(it);
}

long ElementLines::GetLine(const xc::DOMNode* node) {
  if (node == nullptr || node->getNodeType() != xc::DOMNode::ELEMENT_NODE) return 0;
  const xc::DOMDocument* document = node->getOwnerDocument();
  if (document == nullptr) return 0;
  const ElementLines* table = nullptr;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.tables.find(document);
    if (it != registry.tables.end()) table = it->second;
  }
  if (table == nullptr) return 0;
  std::size_t index = 0;
  for (const xc::DOMNode* at = document->getDocumentElement(); at != nullptr;) {
    if (at->getNodeType() == xc::DOMNode::ELEMENT_NODE) {
      if (at == node) return index < table->m_lines.size() ? table->m_lines[index] : 0;
      ++index;
    }
    if (const xc::DOMNode* child = at->getFirstChild()) {
      at = child;
      continue;
    }
    while (at != nullptr && at->getNextSibling() == nullptr) at = at->getParentNode();
    if (at == nullptr || at == document) break;
    at = at->getNextSibling();
  }
  return 0;
}

}  // namespace KVZantor_931
