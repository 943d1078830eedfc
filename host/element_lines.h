// ElementLines: the line of the document text on which each element of a
// parsed document starts, so that an error can say where its element is.
//
// The lines are found by one pass over the text that tells start tags from
// end tags, comments, CDATA sections and processing instructions; the n-th
// start tag is the n-th element in document order. When the count of start
// tags differs from the document's elements (a text the pass cannot read,
// such as UTF-16), no lines are known. The table maps each parsed element
// to its line (sixteen bytes per element), so that elements moved or
// removed later keep their lines and elements added later have none.
//
// The table is attached to its document as user data and must outlive
// every look-up; XmlDocument keeps it as long as its DOM.
#ifndef KVHOST_ELEMENT_LINES_H_
#define KVHOST_ELEMENT_LINES_H_

#include <cstdint>
#include <memory>
#include <string>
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
  // The lines of `document`'s elements as `text` writes them, attached to
  // the document; null when they cannot be told.
  static std::unique_ptr<ElementLines> Attach(const std::string& text,
                                              XERCES_CPP_NAMESPACE::DOMDocument* document);

  // The line (from 1) on which `node`, an element, starts; 0 when it is not
  // known (no table attached, a node that is not an element of the
  // document, an element added after the parse).
  static long GetLine(const XERCES_CPP_NAMESPACE::DOMNode* node);

 private:
  struct Entry {
    const XERCES_CPP_NAMESPACE::DOMNode* element;
    std::uint32_t line;
  };
  std::vector<Entry> m_entries;  // sorted by element address
};

}  // namespace KVZantor_931

#endif  // KVHOST_ELEMENT_LINES_H_
