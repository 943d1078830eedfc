#include "translation/element_index.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <xercesc/util/XMLString.hpp>

#include "translation/node_list.h"

namespace KVZantor_931 {

namespace {

// The position of `name` among `tags`, or -1.
int TagPosition(const std::vector<std::u16string>& tags, const XMLCh* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (XERCES_CPP_NAMESPACE::XMLString::equals(name, tags[i].c_str())) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

ElementIndex::ElementIndex(const DOMDocument* document, const std::vector<std::string>& tags)
    : m_document(document) {
  if (document == nullptr) return;
  for (const std::string& tag : tags) {
    m_tags.push_back(tag);
    m_wideTags.emplace_back(tag.begin(), tag.end());  // tags are ASCII
  }
  m_byLocalName.resize(m_tags.size());
  m_byTagName.resize(m_tags.size());
  Walk(document);
}

// Pre-order over every node below the document, as a DOM search walks it;
// elements are numbered in that order. `open` holds the indexed elements
// whose subtree is being walked, to close their spans.
void ElementIndex::Walk(const DOMDocument* document) {
  std::vector<Open> open;      // indexed elements and the document element
  std::vector<DOMNode*> path;  // ancestors of the current node
  int order = 0;
  DOMNode* node = document->getFirstChild();
  while (node != nullptr) {
    if (node->getNodeType() == DOMNode::ELEMENT_NODE) {
      const int mine = order++;
      // The document element is searched below as well (the cost
      // extension is looked for under it).
      if (Index(node, mine) || path.empty()) {
        m_spans[node] = Span{mine, mine + 1};
        open.push_back({node, static_cast<int>(path.size())});
      }
    }
    DOMNode* child = node->getFirstChild();
    if (child != nullptr) {
      path.push_back(node);
      node = child;
      continue;
    }
    node = Leave(node, path, open, order);
  }
  CloseSpans(open, 0, order);
}

int ElementIndex::CachedTagPosition(const XMLCh* name) {
  // The DOM keeps one copy of each name, so the elements of one tag share
  // their name's address: the answer for an address seen lately is kept.
  // The document does not change while the index is built.
  const auto slot = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(name) >> 3) %
                    kNameSlots;
  if (name != nullptr && m_names[slot].name == name) return m_names[slot].position;
  const int position = TagPosition(m_wideTags, name);
  m_names[slot] = {name, position};
  return position;
}

bool ElementIndex::Index(DOMNode* element, int order) {
  bool indexed = false;
  const int local = CachedTagPosition(element->getLocalName());
  if (local >= 0) {
    m_byLocalName[static_cast<size_t>(local)].push_back({order, element});
    indexed = true;
  }
  const int named = CachedTagPosition(element->getNodeName());
  if (named >= 0) {
    m_byTagName[static_cast<size_t>(named)].push_back({order, element});
    indexed = true;
  }
  return indexed;
}

DOMNode* ElementIndex::Leave(DOMNode* node, std::vector<DOMNode*>& path, std::vector<Open>& open,
                             int order) {
  for (;;) {
    CloseSpans(open, static_cast<int>(path.size()), order);
    DOMNode* next = node->getNextSibling();
    if (next != nullptr) return next;
    if (path.empty()) return nullptr;
    node = path.back();
    path.pop_back();
  }
}

void ElementIndex::CloseSpans(std::vector<Open>& open, int depth, int order) {
  while (!open.empty() && open.back().depth >= depth) {
    m_spans[open.back().node].end = order;
    open.pop_back();
  }
}

ElementIndex::~ElementIndex() = default;

const std::vector<ElementIndex::Entry>* ElementIndex::Entries(bool byLocalName,
                                                              const std::string& tag) const {
  for (size_t i = 0; i < m_tags.size(); ++i) {
    if (m_tags[i] == tag) return byLocalName ? &m_byLocalName[i] : &m_byTagName[i];
  }
  return nullptr;
}

DOMNodeList* ElementIndex::Keep(std::vector<DOMNode*> nodes) {
  m_lists.push_back(std::make_unique<NodeList>(std::move(nodes)));
  return m_lists.back().get();
}

DOMNodeList* ElementIndex::Find(const DOMDocument* document, const std::string& tag) {
  if (document == nullptr || document != m_document) return nullptr;
  auto key = std::make_pair(static_cast<const DOMNode*>(document), tag);
  auto known = m_answers.find(key);
  if (known != m_answers.end()) return known->second;
  const DOMElement* root = document->getDocumentElement();
  const std::vector<Entry>* entries =
      Entries(root != nullptr && root->getLocalName() != nullptr, tag);
  if (entries == nullptr) return nullptr;
  std::vector<DOMNode*> nodes;
  nodes.reserve(entries->size());
  for (const Entry& e : *entries) nodes.push_back(e.node);
  return m_answers[key] = Keep(std::move(nodes));
}

DOMNodeList* ElementIndex::Find(const DOMElement* element, const std::string& tag) {
  if (element == nullptr || element->getOwnerDocument() != m_document) return nullptr;
  auto span = m_spans.find(element);
  if (span == m_spans.end()) return nullptr;
  auto key = std::make_pair(static_cast<const DOMNode*>(element), tag);
  auto known = m_answers.find(key);
  if (known != m_answers.end()) return known->second;
  const std::vector<Entry>* entries = Entries(element->getLocalName() != nullptr, tag);
  if (entries == nullptr) return nullptr;
  // Descendants: the entries numbered after the element and before the end
  // of its subtree.
  auto less = [](const Entry& e, int order) { return e.order < order; };
  auto from = std::lower_bound(entries->begin(), entries->end(), span->second.first + 1, less);
  auto to = std::lower_bound(from, entries->end(), span->second.end, less);
  std::vector<DOMNode*> nodes;
  nodes.reserve(static_cast<size_t>(to - from));
  for (auto it = from; it != to; ++it) nodes.push_back(it->node);
  return m_answers[key] = Keep(std::move(nodes));
}

}  // namespace KVZantor_931
