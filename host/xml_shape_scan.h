// A streaming pass over XML text, made before the DOM is built, that
// bounds what makes Xerces' DOM builder slow or large out of proportion to
// the size of the text: the element count, the attributes of one element,
// the namespace declarations in scope, the distinct element and attribute
// names, the nesting depth and the length of one piece of text (a name, an
// attribute value, a text run, a comment, a CDATA section or a processing
// instruction; Xerces holds such a piece about twelve times over while it
// builds the DOM). Xerces handles these in time quadratic in
// the count (attributes, prefixes in scope, distinct names) or in a few
// hundred bytes per element, so a document of a few hundred kilobytes
// could take minutes and one of 256 MiB tens of gigabytes.
//
// The pass reads the text in whatever code-unit layout Xerces will read it
// (8-bit, UTF-16 or UCS-4 of either byte order) and understands just enough
// XML to count: comments, CDATA sections, processing instructions and
// quoted attribute values are skipped. It never judges well-formedness;
// text it cannot follow (a DOCTYPE, a tag never closed) ends the pass and is
// left to the parser's own error.
#ifndef KVHOST_XML_SHAPE_SCAN_H_
#define KVHOST_XML_SHAPE_SCAN_H_

#include <cstddef>
#include <string>

#include "host/export.h"

namespace KVZantor_931 {

// The bounds of a document. The defaults are far above anything a model
// export writes: a rule-set export uses a few dozen distinct names, fewer
// than ten attributes per element and one or two namespaces.
struct KVHOST_API XmlLimits {
  std::size_t maxElements = std::size_t{8} << 20;        // 8,388,608
  std::size_t maxAttributesPerElement = 256;
  std::size_t maxNamespaceDeclarations = 256;            // in scope at one element
  std::size_t maxDistinctNames = 4096;                   // element and attribute names
  int maxDepth = 256;                                     // the document element is at 1
  // Bytes of one name, attribute value, text run, comment, CDATA section or
  // processing instruction, as written (before references are replaced).
  // Nothing scored needs more: a CSV cell is at most as long.
  std::size_t maxPieceBytes = std::size_t{1} << 20;      // 1 MiB
};

// What the pass saw.
struct KVHOST_API XmlShape {
  std::size_t elements = 0;
  std::size_t distinctNames = 0;
  // The first NUL character anywhere in the text (XML allows it nowhere);
  // line and column are 1-based, columns counted in characters.
  bool hasNul = false;
  long long nulLine = 0;
  long long nulColumn = 0;
};

// Scans `text`. A bound passed raises ZTException: kErrDocumentTooDeep
// for the depth, kErrDocumentOverLimit for the others.
KVHOST_API XmlShape ScanXmlShape(const std::string& text, const XmlLimits& limits);

}  // namespace KVZantor_931

#endif  // KVHOST_XML_SHAPE_SCAN_H_
