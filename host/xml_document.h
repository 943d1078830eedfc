// Safe parsing of PMML text into a Xerces-C DOM. The input is treated as
// untrusted: a DOCTYPE is refused, external entities and DTDs are never
// loaded, entity expansion is limited, and the element count, nesting,
// attributes, namespace declarations and distinct names are bounded
// (XmlLimits) before the DOM is built. Any parse error raises ZTException
// (kErrXmlNotWellFormed) with line and column; running out of memory raises
// kErrOutOfMemory. File names are never handed to Xerces as URLs. The line on
// which each element starts can be asked with ElementLines::GetLine.
//
// Threads: each parse builds its own parser, so parses may run in
// parallel; one XmlDocument is used by one thread at a time.
#ifndef KVHOST_XML_DOCUMENT_H_
#define KVHOST_XML_DOCUMENT_H_

#include <cstddef>
#include <istream>
#include <memory>
#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "host/export.h"
#include "host/xml_shape_scan.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace KVZantor_931 {

class ElementLines;

// Keeps Xerces-C initialised while any instance lives (reference counted,
// thread-safe).
class KVHOST_API XercesRuntime {
 public:
  XercesRuntime();
  ~XercesRuntime();
  XercesRuntime(const XercesRuntime&) = delete;
  XercesRuntime& operator=(const XercesRuntime&) = delete;
};

// A parsed document; owns the DOM. The document lives as long as this
// object.
class KVHOST_API XmlDocument {
 public:
  static constexpr std::size_t kMaxDocumentBytes = 256u << 20;  // 256 MiB
  static constexpr int kMaxElementDepth = XmlLimits().maxDepth;

  // Parses `text`; `sourceName` names the source in messages.
  static std::unique_ptr<XmlDocument> ParseText(const std::string& text,
                                                const std::string& sourceName,
                                                const XmlLimits& limits = XmlLimits());
  // Parses `text` as UTF-8 whatever encoding its XML declaration names:
  // for text that was decoded already (a Python str), whose declaration
  // tells how the file once was written, not how these bytes are.
  static std::unique_ptr<XmlDocument> ParseUtf8Text(const std::string& text,
                                                    const std::string& sourceName,
                                                    const XmlLimits& limits = XmlLimits());
  // Reads the stream (at most kMaxDocumentBytes) and parses it.
  static std::unique_ptr<XmlDocument> ParseStream(std::istream& in, const std::string& sourceName,
                                                  const XmlLimits& limits = XmlLimits());
  // Reads the file (at most kMaxDocumentBytes) and parses it.
  static std::unique_ptr<XmlDocument> ParseFile(const std::string& path,
                                                const XmlLimits& limits = XmlLimits());

  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  XERCES_CPP_NAMESPACE::DOMDocument* GetDocument() const { return m_document; }
  // The encoding the document declared or was read in ("UTF-8" when none).
  // A document read from UTF-16 or UCS-4 gives "UTF-8": its text is handed
  // on as 8-bit text, and UTF-8 holds every character it can contain.
  std::string GetEncoding() const;

  // Depth of the deepest element (the document element is at depth 1).
  // Iterative, so any DOM can be measured.
  static int GetElementDepth(const XERCES_CPP_NAMESPACE::DOMNode* root);

 private:
  XmlDocument() = default;
  static std::unique_ptr<XmlDocument> Parse(const std::string& text,
                                            const std::string& sourceName,
                                            const XmlLimits& limits, bool forceUtf8);
  XercesRuntime m_runtime;
  XERCES_CPP_NAMESPACE::DOMDocument* m_document = nullptr;  // owned (adopted from the parser)
  // The start line of each element (ElementLines::GetLine), when known.
  std::unique_ptr<ElementLines> m_lines;
};

}  // namespace KVZantor_931

#endif  // KVHOST_XML_DOCUMENT_H_
