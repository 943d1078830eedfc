// ElementLines: the line of the document text on which each element of a
// parsed document starts, so that an error can say where its element is.
//
// The lines are found by one pass over the text that tells start tags from
// end tags, comments, CDATA sections and processing instructions; the n-th
// start tag is the n-th element in document order. When the count of start
// tags differs from the document's elements (a text the pass cannot read,
// such as UTF-16), no lines are known. The elements come from the parse
// itself, in the order it opened them. The table maps each parsed element
// to its line, so that elements moved or removed later keep their lines
// and elements added later have none unless a rewrite gives them one. Lines are asked only to place an
// error, so the table keeps the elements and their lines as the parse
// gave them (twelve bytes per element) and sorts them by address on the
// first look-up (sixteen bytes per element from then on).
//
// A table is registered for its document until it is destroyed, which must
// happen before the document is released; XmlDocument keeps it as long as
// its DOM. Look-ups are thread-safe.
#ifndef KVHOST_ELEMENT_LINES_H_
#define KVHOST_ELEMENT_LINES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "host/export.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace KVZantor_931 {

class KVHOST_API ElementLines {
 public:
  ElementLines() = default;
  ~ElementLines();
  ElementLines(const ElementLines&) = delete;
  ElementLines& operator=(const ElementLines&) = delete;

  // The line (from 1) of every start tag of `text`, in text order. It
  // reads the text alone, so a parser may count while it parses.
  // `expected` is the count of start tags foreseen (0 when unknown): the
  // list is made that large at once instead of growing.
  static std::vector<std::uint32_t> StartTagLines(const std::string& text,
                                                  std::size_t expected = 0);

  // The lines of `document`'s elements, registered for the document; null
  // when they cannot be told. `startTagLines` are StartTagLines of the
  // document's text, `elements` the document's elements in document order,
  // as the parse made them.
  static std::unique_ptr<ElementLines> Attach(
      std::vector<std::uint32_t> startTagLines, XERCES_CPP_NAMESPACE::DOMDocument* document,
      std::vector<const XERCES_CPP_NAMESPACE::DOMNode*> elements);

  // The line (from 1) on which `node`, an element, starts; 0 when it is not
  // known (no table registered, a node that is not an element of the
  // document, an element added after the parse).
  static long GetLine(const XERCES_CPP_NAMESPACE::DOMNode* node);

  // Gives `node`, an element a rewrite added to a parsed document, `line`:
  // the line of the element it stands for, so that an error in it says
  // where that was. Nothing when the document has no table or `line` is
  // not above 0.
  static void SetLine(const XERCES_CPP_NAMESPACE::DOMNode* node, long line);

 private:
  struct Entry {
    const XERCES_CPP_NAMESPACE::DOMNode* element;
    std::uint32_t line;
  };
  // Builds m_entries from the two lists below (under the tables' lock).
  void Sort() const;

  // Until the first look-up: the elements in document order, and the line
  // of each.
  mutable std::vector<const XERCES_CPP_NAMESPACE::DOMNode*> m_elements;
  mutable std::vector<std::uint32_t> m_lines;
  mutable std::vector<Entry> m_entries;  // from the first look-up: sorted by element address
  mutable bool m_sorted = false;
  // Elements added after the parse, by SetLine.
  mutable std::unordered_map<const XERCES_CPP_NAMESPACE::DOMNode*, std::uint32_t> m_added;
  const XERCES_CPP_NAMESPACE::DOMDocument* m_document = nullptr;
};

}  // namespace KVZantor_931

#endif  // KVHOST_ELEMENT_LINES_H_
