#include "host/xml_document.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "host/element_lines.h"
#include "host/utf8.h"
#include "host/xml_text.h"
#include "host/zt_exception.h"

namespace KVZantor_931 {

namespace xc = XERCES_CPP_NAMESPACE;

namespace {

std::mutex gRuntimeMutex;
int gRuntimeUsers = 0;

std::string Utf8(const XMLCh* text) { return xmltext::ToUtf8(text); }

// Keeps the first error (or fatal error) with its place and stops the
// parse there; warnings pass.
class FirstErrorHandler : public xc::DOMErrorHandler {
 public:
  bool handleError(const xc::DOMError& error) override {
    if (error.getSeverity() == xc::DOMError::DOM_SEVERITY_WARNING) return true;
    if (!m_failed) {
      m_failed = true;
      m_message = Utf8(error.getMessage());
      if (const xc::DOMLocator* where = error.getLocation()) {
        m_line = static_cast<long long>(where->getLineNumber());
        m_column = static_cast<long long>(where->getColumnNumber());
      }
    }
    return false;
  }

  bool Failed() const { return m_failed; }
  [[noreturn]] void Raise(const std::string& sourceName) const {
    std::string message = m_message.empty() ? std::string("parse error") : m_message;
    if (!sourceName.empty()) message += " in " + sourceName;
    ThrowZTException(kErrXmlNotWellFormed, message, std::to_string(m_line),
                     std::to_string(m_column));
  }
  void Prefix(const std::string& prefix) { m_message = prefix + m_message; }
  // Whether the error's place is at or after line `line`, column `column`.
  bool IsAtOrAfter(long long line, long long column) const {
    return m_line > line || (m_line == line && m_column >= column);
  }
  // Xerces decodes UTF-8 ahead of the scanner and reports a bad byte at
  // the scanner's place, not at the byte's own.
  bool IsByteSequenceError() const { return m_message.find("-byte sequence") != std::string::npos; }
  void SetPlace(long long line, long long column) {
    m_line = line;
    m_column = column;
  }
  void Fail(const std::string& message) {
    if (!m_failed) {
      m_failed = true;
      m_message = message;
    }
  }

 private:
  bool m_failed = false;
  std::string m_message;
  long long m_line = 0;
  long long m_column = 0;
};

// Stops the parse as soon as an element opens deeper than the limit, so a
// hostile document costs no more than its first levels; lists the elements
// in document order as they open, for the line table (so that no walk of
// the finished DOM is needed).
class DepthFilter : public xc::DOMLSParserFilter {
 public:
  explicit DepthFilter(int limit) : m_limit(limit) {}
  FilterAction startElement(xc::DOMElement* element) override {
    if (++m_depth > m_limit) {
      m_tooDeep = true;
      return FILTER_INTERRUPT;
    }
    m_elements.push_back(element);
    return FILTER_ACCEPT;
  }
  // Called for each element when it closes.
  FilterAction acceptNode(xc::DOMNode*) override {
    --m_depth;
    return FILTER_ACCEPT;
  }
  xc::DOMNodeFilter::ShowType getWhatToShow() const override {
    return xc::DOMNodeFilter::SHOW_ELEMENT;
  }
  bool TooDeep() const { return m_tooDeep; }
  // The elements listed so far, handed over.
  std::vector<const xc::DOMNode*> TakeElements() { return std::move(m_elements); }

 private:
  int m_limit;
  int m_depth = 0;
  bool m_tooDeep = false;
  std::vector<const xc::DOMNode*> m_elements;
};

// The line table's count of start tags (ElementLines::StartTagLines), run
// on a thread of its own while Xerces parses the same text: the two only
// read it. A short text is counted by Take on the caller's thread, where
// starting a thread would cost more than the count; so is any text when no
// thread could be started or the count ran out of memory on it, so that
// the outcome, an exception included, is the one of counting there.
class StartTagCount {
 public:
  // Texts from this size on are counted beside the parse.
  static constexpr std::size_t kConcurrentBytes = std::size_t{256} << 10;

  // `expected`: the count of start tags foreseen (the shape scan's
  // elements).
  StartTagCount(const std::string& text, std::size_t expected)
      : m_text(text), m_expected(expected) {
    if (text.size() < kConcurrentBytes) return;
    try {
      m_thread = std::thread([this] {
        try {
          m_lines = ElementLines::StartTagLines(m_text, m_expected);
          m_counted = true;
        } catch (...) {
          // Counted again by Take.
        }
      });
    } catch (const std::system_error&) {
      // No thread: Take counts.
    }
  }
  ~StartTagCount() { Wait(); }
  StartTagCount(const StartTagCount&) = delete;
  StartTagCount& operator=(const StartTagCount&) = delete;

  // Waits for the count; the parse must not release the text before.
  void Wait() {
    if (m_thread.joinable()) m_thread.join();
  }
  std::vector<std::uint32_t> Take() {
    Wait();
    if (!m_counted) return ElementLines::StartTagLines(m_text, m_expected);
    return std::move(m_lines);
  }

 private:
  const std::string& m_text;
  std::size_t m_expected;
  std::vector<std::uint32_t> m_lines;
  bool m_counted = false;
  std::thread m_thread;
};

struct ParserDeleter {
  void operator()(xc::DOMLSParser* parser) const { parser->release(); }
};

struct DocumentDeleter {
  void operator()(xc::DOMDocument* document) const { document->release(); }
};

// `expected` is the size the source says it has (0 when unknown): the
// text is made that large at once instead of growing, and copying itself,
// as it is read.
std::string ReadAll(std::istream& in, const std::string& sourceName, std::uintmax_t expected = 0) {
  std::string text;
  if (expected > 0 && expected <= XmlDocument::kMaxDocumentBytes) {
    text.reserve(static_cast<std::size_t>(expected));
  }
  char buffer[64 * 1024];
  while (in) {
    in.read(buffer, sizeof buffer);
    std::streamsize got = in.gcount();
    if (got <= 0) break;
    if (text.size() + static_cast<std::size_t>(got) > XmlDocument::kMaxDocumentBytes) {
      ThrowZTException(kErrInputTooLarge, sourceName,
                       std::to_string(XmlDocument::kMaxDocumentBytes));
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  if (in.bad()) ThrowZTException(kErrCannotRead, sourceName, "read error");
  return text;
}

// True when the text is read as UTF-8: it declares UTF-8 or no encoding,
// and does not start the way UTF-16 or UCS-4 text does.
bool ReadAsUtf8(const std::string& text) {
  const std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (text.compare(start, 5, "<?xml") != 0) {
    return start == 3 || text.size() < 2 ||
           (text[0] != '\0' && text[1] != '\0' && static_cast<unsigned char>(text[0]) < 0xFE);
  }
  const std::string declaration = text.substr(start, text.find("?>", start) - start);
  std::size_t at = declaration.find("encoding");
  if (at == std::string::npos) return true;
  at = declaration.find_first_of("\"'", at);
  if (at == std::string::npos) return true;
  const std::size_t end = declaration.find(declaration[at], at + 1);
  std::string name = declaration.substr(at + 1, end == std::string::npos ? end : end - at - 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "utf-8" || name == "utf8";
}

// Finds the first byte sequence that is not UTF-8 (overlong forms,
// surrogates and code points above U+10FFFF included) and gives its line
// and column (1-based, columns in characters; CR LF, CR and LF end lines).
bool FindInvalidUtf8(const std::string& text, long long& line, long long& column) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  line = 1;
  column = 1;
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) return true;
    if (c == '\n' || (c == '\r' && (i + 1 == n || p[i + 1] != '\n'))) {
      ++line;
      column = 1;
    } else if (c != '\r') {
      ++column;
    }
    i += length;
  }
  return false;
}

using DocumentPtr = std::unique_ptr<xc::DOMDocument, DocumentDeleter>;

// The shape of the text (XmlLimits), checked before Xerces sees it.
XmlShape ScanShape(const std::string& text, const std::string& what, const XmlLimits& limits) {
  if (text.size() > XmlDocument::kMaxDocumentBytes) {
    ThrowZTException(kErrInputTooLarge, what, std::to_string(XmlDocument::kMaxDocumentBytes));
  }
  try {
    return ScanXmlShape(text, limits);
  } catch (const std::bad_alloc&) {
    ThrowZTException(kErrOutOfMemory, "reading " + what);
  }
}

// Untrusted text: no DOCTYPE, no DTD or entity loaded from outside, no
// validation, entity expansion bounded by `security`; errors go to
// `handler`, and the caller adopts the document.
void ConfigureParser(xc::DOMConfiguration& config, xc::SecurityManager& security,
                     FirstErrorHandler& handler) {
  config.setParameter(xc::XMLUni::fgDOMDisallowDoctype, true);
  config.setParameter(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
  config.setParameter(xc::XMLUni::fgXercesLoadExternalDTD, false);
  config.setParameter(xc::XMLUni::fgDOMValidate, false);
  config.setParameter(xc::XMLUni::fgDOMValidateIfSchema, false);
  config.setParameter(xc::XMLUni::fgXercesSchema, false);
  config.setParameter(xc::XMLUni::fgXercesSchemaFullChecking, false);
  config.setParameter(xc::XMLUni::fgDOMNamespaces, true);
  config.setParameter(xc::XMLUni::fgXercesSecurityManager, &security);
  config.setParameter(xc::XMLUni::fgDOMErrorHandler, &handler);
  config.setParameter(xc::XMLUni::fgXercesUserAdoptsDOMDocument, true);
}

// Parses the text in memory (`sourceName` only names it), as UTF-8 over
// the declaration with `forceUtf8`. An exception of the parser becomes the
// handler's error; running out of memory sets `outOfMemory`.
DocumentPtr RunParser(xc::DOMLSParser& parser, const std::string& text,
                      const std::string& sourceName, bool forceUtf8, FirstErrorHandler& handler,
                      bool& outOfMemory) {
  XMLCh* systemId = xc::XMLString::transcode(sourceName.c_str());
  DocumentPtr document;
  {
    xc::MemBufInputSource* source = new xc::MemBufInputSource(
        reinterpret_cast<const XMLByte*>(text.data()), text.size(), systemId, false);
    // Set, the encoding overrides the one the declaration names.
    static const XMLCh kUtf8[] = {u'U', u'T', u'F', u'-', u'8', 0};
    if (forceUtf8) source->setEncoding(kUtf8);
    xc::Wrapper4InputSource input(source, true);  // adopts source
    try {
      document.reset(parser.parse(&input));
    } catch (const xc::OutOfMemoryException&) {
      outOfMemory = true;
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (const xc::XMLException& e) {
      handler.Fail(Utf8(e.getMessage()));
    } catch (const xc::DOMLSException& e) {
      handler.Fail(Utf8(e.getMessage()));
    } catch (const xc::DOMException& e) {
      handler.Fail(Utf8(e.getMessage()));
    }
  }
  xc::XMLString::release(&systemId);
  return document;
}

// Raises the error of the NUL the shape scan found, at its place.
[[noreturn]] void RaiseNul(const XmlShape& shape, const std::string& sourceName) {
  FirstErrorHandler nul;
  nul.Fail("a NUL character is not allowed");
  nul.SetPlace(shape.nulLine, shape.nulColumn);
  nul.Raise(sourceName);
}

// Raises the handler's error, placed at the bad byte itself when the error
// is one of UTF-8 decoding (the text read as UTF-8: `readAsUtf8`), and
// naming the DOCTYPE when there is one. Xerces takes a NUL for the end of
// the input and reports the end it met there: an error at or after a NUL
// is the NUL's.
[[noreturn]] void RaiseParseError(FirstErrorHandler& handler, const std::string& text,
                                  bool readAsUtf8, const XmlShape& shape,
                                  const std::string& sourceName) {
  if (shape.hasNul && handler.IsAtOrAfter(shape.nulLine, shape.nulColumn)) {
    RaiseNul(shape, sourceName);
  }
  long long line = 0;
  long long column = 0;
  if (handler.IsByteSequenceError() && readAsUtf8 && FindInvalidUtf8(text, line, column)) {
    handler.SetPlace(line, column);
  }
  // Xerces reports a refused DOCTYPE only as a structure error.
  if (text.find("<!DOCTYPE") != std::string::npos) {
    handler.Prefix("a DOCTYPE is not allowed: ");
  }
  handler.Raise(sourceName);
}

// What a parse without error can still leave wrong: no document element,
// or a NUL after the document element. (The depth is bounded by the shape
// scan before the parse and by the filter during it: a document without a
// DOCTYPE declares no entity that could add elements the text does not
// show.)
void CheckDocument(const xc::DOMDocument* document, const XmlShape& shape,
                   const std::string& sourceName) {
  if (document == nullptr || document->getDocumentElement() == nullptr) {
    FirstErrorHandler none;
    none.Fail("no document element");
    none.Raise(sourceName);
  }
  // Xerces stops reading at a NUL after the document element.
  if (shape.hasNul) RaiseNul(shape, sourceName);
}

}  // namespace

XercesRuntime::XercesRuntime() {
  std::lock_guard<std::mutex> lock(gRuntimeMutex);
  if (gRuntimeUsers == 0) xc::XMLPlatformUtils::Initialize();
  ++gRuntimeUsers;
}

XercesRuntime::~XercesRuntime() {
  std::lock_guard<std::mutex> lock(gRuntimeMutex);
  if (--gRuntimeUsers == 0) xc::XMLPlatformUtils::Terminate();
}

int XmlDocument::GetElementDepth(const xc::DOMNode* root) {
  if (root == nullptr) return 0;
  int depth = root->getNodeType() == xc::DOMNode::ELEMENT_NODE ? 1 : 0;
  int deepest = depth;
  const xc::DOMNode* node = root;
  for (;;) {
    const xc::DOMNode* child = node->getFirstChild();
    if (child != nullptr) {
      node = child;
      if (node->getNodeType() == xc::DOMNode::ELEMENT_NODE && ++depth > deepest) deepest = depth;
      continue;
    }
    // Climb until a next sibling exists, leaving each element on the way.
    for (;;) {
      if (node == root) return deepest;
      const xc::DOMNode* next = node->getNextSibling();
      if (node->getNodeType() == xc::DOMNode::ELEMENT_NODE) --depth;
      if (next != nullptr) {
        node = next;
        if (node->getNodeType() == xc::DOMNode::ELEMENT_NODE && ++depth > deepest) deepest = depth;
        break;
      }
      node = node->getParentNode();
      if (node == nullptr) return deepest;
    }
  }
}

std::unique_ptr<XmlDocument> XmlDocument::ParseText(const std::string& text,
                                                    const std::string& sourceName,
                                                    const XmlLimits& limits) {
  return Parse(text, sourceName, limits, false);
}

std::unique_ptr<XmlDocument> XmlDocument::ParseUtf8Text(const std::string& text,
                                                        const std::string& sourceName,
                                                        const XmlLimits& limits) {
  return Parse(text, sourceName, limits, true);
}

std::unique_ptr<XmlDocument> XmlDocument::Parse(const std::string& text,
                                                const std::string& sourceName,
                                                const XmlLimits& limits, bool forceUtf8) {
  const std::string what = sourceName.empty() ? std::string("text") : sourceName;
  const XmlShape shape = ScanShape(text, what, limits);
  std::unique_ptr<XmlDocument> result(new XmlDocument());  // Xerces is up from here

  static const XMLCh kLs[] = {u'L', u'S', 0};
  xc::DOMImplementation* impl = xc::DOMImplementationRegistry::getDOMImplementation(kLs);
  std::unique_ptr<xc::DOMLSParser, ParserDeleter> parser(
      impl->createLSParser(xc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr));
  // Both must outlive the parse; they are destroyed after the parser.
  FirstErrorHandler handler;
  DepthFilter depthFilter(limits.maxDepth);
  xc::SecurityManager security;
  security.setEntityExpansionLimit(100);
  ConfigureParser(*parser->getDomConfig(), security, handler);
  parser->setFilter(&depthFilter);

  bool outOfMemory = false;
  StartTagCount startTags(text, shape.elements);
  DocumentPtr document = RunParser(*parser, text, sourceName, forceUtf8, handler, outOfMemory);
  parser.reset();
  startTags.Wait();

  // Whatever the parser said after it ran out of memory is no judgement of
  // the document.
  if (outOfMemory) ThrowZTException(kErrOutOfMemory, "parsing " + what);
  if (depthFilter.TooDeep()) {
    ThrowZTException(kErrDocumentTooDeep, std::to_string(limits.maxDepth));
  }
  if (handler.Failed()) {
    RaiseParseError(handler, text, forceUtf8 || ReadAsUtf8(text), shape, sourceName);
  }
  CheckDocument(document.get(), shape, sourceName);
  result->m_lines =
      ElementLines::Attach(startTags.Take(), document.get(), depthFilter.TakeElements());
  result->m_document = document.release();
  return result;
}

std::unique_ptr<XmlDocument> XmlDocument::ParseStream(std::istream& in,
                                                      const std::string& sourceName,
                                                      const XmlLimits& limits) {
  std::string text = ReadAll(in, sourceName.empty() ? std::string("stream") : sourceName);
  return ParseText(text, sourceName, limits);
}

std::unique_ptr<XmlDocument> XmlDocument::ParseFile(const std::string& path,
                                                    const XmlLimits& limits) {
  // A directory opens as a stream on some systems and fails only when
  // read, with no reason the stream passes on.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    ThrowZTException(kErrCannotRead, path, std::strerror(EISDIR));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) ThrowZTException(kErrCannotRead, path, std::strerror(errno));
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  std::string text = ReadAll(in, path, error ? 0 : size);
  return ParseText(text, path, limits);
}

XmlDocument::~XmlDocument() {
  m_lines.reset();  // before the document whose elements it names
  if (m_document != nullptr) m_document->release();
}

std::string XmlDocument::GetEncoding() const {
  if (m_document == nullptr) return "UTF-8";
  std::string encoding = Utf8(m_document->getXmlEncoding());
  if (encoding.empty()) encoding = Utf8(m_document->getInputEncoding());
  if (encoding.empty()) return "UTF-8";
  std::string upper;
  for (char c : encoding) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (upper.rfind("UTF-16", 0) == 0 || upper.rfind("UTF16", 0) == 0 ||
      upper.rfind("UTF-32", 0) == 0 || upper.rfind("UCS", 0) == 0 ||
      upper.rfind("ISO-10646-UCS", 0) == 0) {
    return "UTF-8";
  }
  return encoding;
}

}  // namespace KVZantor_931
