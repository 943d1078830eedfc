// ElementIndex: the elements of one document with a few given tags, found
// by one walk over the document, for the tag searches of one translation.
//
// The reading steps ask several times for "every element with this tag"
// in the document or below one element (RuleSetModel, MiningSchema,
// RuleSet, Extension, MiningField, RuleSelectionMethod, ...). A DOM search
// walks the whole tree each time, and a count walks it again; on a large
// rule set those walks, not the reading, dominated the translation. The
// index walks the document once, and FindElements answers each search from
// it with the same elements in the same document order.
//
// FindElements matches as BaseTranslator::GetElementsByTagName does: by
// local name in every namespace when the document (or the element searched
// below) has a namespace-aware name, else by tag name; an element search
// covers the descendants, not the element itself. Find answers null for a
// search the index cannot answer (another document, a tag that was not
// indexed, an element below which nothing was indexed); the translator then
// asks BaseTranslator::GetElementsByTagName.
//
// Lifetime: the lists returned belong to the index and live as long as it
// does; the index must not outlive the document, and the document must not
// change while the index lives. The translator keeps one index for the
// length of one ParseFromTree call.
#ifndef RULESET_ELEMENT_INDEX_H_
#define RULESET_ELEMENT_INDEX_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/translation_framework.h"
#include "model/export.h"

namespace KVZantor_931 {

class NodeList;

class RULESET_API ElementIndex {
 public:
  // Walks `document` once and keeps its elements whose tag name or local
  // name is one of `tags`.
  ElementIndex(const DOMDocument* document, const std::vector<std::string>& tags);
  ~ElementIndex();
  ElementIndex(const ElementIndex&) = delete;
  ElementIndex& operator=(const ElementIndex&) = delete;

  // Null when the index cannot answer (see above).
  DOMNodeList* Find(const DOMDocument* document, const std::string& tag);
  DOMNodeList* Find(const DOMElement* element, const std::string& tag);

 private:
  struct Entry {
    int order;  // position in document order among all elements
    DOMNode* node;
  };
  struct Span {
    int first;  // order of the element
    int end;    // one past the order of its last descendant
  };
  struct Open {
    const DOMNode* node;
    int depth;  // of the element below the document
  };
  void Walk(const DOMDocument* document);
  // Files an element under the requested tags its local name and tag name
  // match; false when it matches none.
  bool Index(DOMNode* element, int order);
  // TagPosition of `name` among the requested tags, remembered by address.
  int CachedTagPosition(const XMLCh* name);
  // Leaving `node`, which has no children: climbs until a node with a next
  // sibling and answers it (null at the end of the document), closing the
  // spans of the open elements left on the way.
  DOMNode* Leave(DOMNode* node, std::vector<DOMNode*>& path, std::vector<Open>& open, int order);
  // Ends at `order` the spans of the open elements at `depth` or deeper.
  void CloseSpans(std::vector<Open>& open, int depth, int order);
  // Entries of requested tag `tag`, in document order, matched by local
  // name or by tag name; null for a tag that was not requested.
  const std::vector<Entry>* Entries(bool byLocalName, const std::string& tag) const;
  DOMNodeList* Keep(std::vector<DOMNode*> nodes);

  const DOMDocument* m_document;
  std::vector<std::string> m_tags;
  std::vector<std::u16string> m_wideTags;
  std::vector<std::vector<Entry>> m_byLocalName;  // per requested tag
  std::vector<std::vector<Entry>> m_byTagName;
  struct NamePosition {
    const XMLCh* name = nullptr;
    int position = -1;
  };
  static constexpr std::size_t kNameSlots = 64;
  NamePosition m_names[kNameSlots];  // names met lately and their positions
  std::map<const DOMNode*, Span> m_spans;  // of indexed and top-level elements
  std::map<std::pair<const DOMNode*, std::string>, DOMNodeList*> m_answers;
  std::vector<std::unique_ptr<NodeList>> m_lists;
};

}  // namespace KVZantor_931

#endif  // RULESET_ELEMENT_INDEX_H_
