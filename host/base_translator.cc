#include <charconv>
#include <cstdint>
#include <limits>

#include "host/translator.h"
#include "host/xml_text.h"
#include "host/zt_exception.h"

namespace KVZantor_931 {

using XERCES_CPP_NAMESPACE::DOMAttr;

namespace {

// The element's name in a message: its PMML name, else the tag as written.
std::string DescribeElement(const DOMElement* element) {
  if (element == nullptr) return "(none)";
  const XMLCh* name = BaseTranslator::GetElementName(element);
  return BaseTranslator::ToString(name != nullptr ? name : element->getNodeName());
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Decodes one UTF-8 sequence at `p`; -1 for a malformed one.
long NextUtf8(const unsigned char*& p) {
  unsigned long c = *p++;
  if (c < 0x80) return static_cast<long>(c);
  int extra = 0;
  if ((c & 0xE0) == 0xC0) {
    c &= 0x1F;
    extra = 1;
  } else if ((c & 0xF0) == 0xE0) {
    c &= 0x0F;
    extra = 2;
  } else if ((c & 0xF8) == 0xF0) {
    c &= 0x07;
    extra = 3;
  } else {
    return -1;
  }
  for (int i = 0; i < extra; ++i) {
    if ((*p & 0xC0) != 0x80) return -1;
    c = (c << 6) | (*p++ & 0x3F);
  }
  return static_cast<long>(c);
}

// Whether `text` is `name` with each byte widened to one character.
bool IsSameName(const XMLCh* text, const char* name) {
  if (text == nullptr) return false;
  for (;; ++text, ++name) {
    const XMLCh c = static_cast<XMLCh>(static_cast<unsigned char>(*name));
    if (*text != c) return false;
    if (c == 0) return true;
  }
}

}  // namespace

ScoreTranslator::~ScoreTranslator() = default;
BaseTranslator::BaseTranslator() = default;
BaseTranslator::~BaseTranslator() = default;

ScoreModel* BaseTranslator::ParseFromTree(DOMElement*, ScoreModel*, const std::string&) {
  return nullptr;
}

ScoreModel* BaseTranslator::ParseFromTree(DOMElement*, ScoreDictionary*, ScoreDictionary*,
                                          const std::string&) {
  return nullptr;
}

ScoreModel* BaseTranslator::ParseFromTree(const std::string& fileName,
                                          const std::string& encoding) {
  std::unique_ptr<XmlDocument> document = XmlDocument::ParseFile(fileName);
  return ParseFromTree(document->GetDocument(),
                       encoding.empty() ? document->GetEncoding() : encoding);
}

ScoreModel* BaseTranslator::ParseFromTree(std::istream& in, const std::string& encoding) {
  return ParseFromTree(in, encoding, "stream");
}

ScoreModel* BaseTranslator::ParseFromTree(DOMDocument* document, ScoreDictionary*,
                                          const std::string& encoding) {
  return ParseFromTree(document, encoding);
}

ScoreModel* BaseTranslator::ParseFromTree(std::istream& in, const std::string& encoding,
                                          const std::string& sourceName) {
  std::unique_ptr<XmlDocument> document = XmlDocument::ParseStream(in, sourceName);
  return ParseFromTree(document->GetDocument(),
                       encoding.empty() ? document->GetEncoding() : encoding);
}

void BaseTranslator::CreateTranscoder(const std::string& encoding) {
  if (!m_runtime) m_runtime = std::make_unique<XercesRuntime>();
  m_transcoder.reset();
  m_transcoder = std::make_unique<ZantorTranscoder>(encoding);
}

std::string BaseTranslator::Transcode(const XMLCh* text) const {
  return m_transcoder ? m_transcoder->transcodeTo(text) : ToString(text);
}

// ------------------------------------------------------------ DOM helpers

const XMLCh* BaseTranslator::GetElementName(const DOMElement* element) {
  if (element == nullptr) return nullptr;
  const XMLCh* name = element->getLocalName();
  if (name == nullptr) return element->getTagName();  // a DOM without namespaces
  return IsPmmlNamespace(element->getNamespaceURI()) ? name : nullptr;
}

bool BaseTranslator::IsPmmlNamespace(const XMLCh* uri) {
  static const char kPmmlPrefix[] = "http://www.dmg.org/PMML-";
  if (uri == nullptr || *uri == 0) return true;
  for (std::size_t i = 0; kPmmlPrefix[i] != 0; ++i) {
    if (uri[i] != static_cast<XMLCh>(kPmmlPrefix[i])) return false;  // also ends at uri's end
  }
  return true;
}

const XMLCh* BaseTranslator::GetAttribute(const DOMElement* element, const char* name) {
  if (element == nullptr || name == nullptr) return nullptr;
  // The attribute named `name`, each of its bytes one character, as
  // getAttributeNode finds it (an element holds a name at most once); the
  // names are compared in place, without widening `name` first.
  const DOMAttr* attribute = nullptr;
  if (const XERCES_CPP_NAMESPACE::DOMNamedNodeMap* attributes = element->getAttributes()) {
    const XMLSize_t count = attributes->getLength();
    for (XMLSize_t i = 0; i < count && attribute == nullptr; ++i) {
      const DOMNode* candidate = attributes->item(i);
      if (IsSameName(candidate->getNodeName(), name)) {
        attribute = static_cast<const DOMAttr*>(candidate);
      }
    }
  }
  if (attribute == nullptr) return nullptr;
  // A parsed attribute holds its value as one text node. Xerces' getValue
  // answers that case too, but only after a dynamic_cast that costs more
  // than the rest of the look-up; the text node is read here directly, and
  // any other shape (no child, entity references) is left to getValue.
  const DOMNode* text = attribute->getFirstChild();
  if (text != nullptr && text->getNextSibling() == nullptr &&
      text->getNodeType() == DOMNode::TEXT_NODE) {
    return text->getNodeValue();
  }
  return attribute->getValue();
}

const XMLCh* BaseTranslator::GetAttributeForced(const DOMElement* element, const char* name) {
  const XMLCh* value = GetAttribute(element, name);
  if (value == nullptr) {
    ThrowZTException(kErrMissingAttribute, std::string(name != nullptr ? name : ""),
                     DescribeElement(element));
  }
  return value;
}

DOMElement* BaseTranslator::GetChildByTag(const DOMElement* element, const char* tag) {
  if (element == nullptr || tag == nullptr) return nullptr;
  for (DOMElement* child = GetFirstChildElt(element); child != nullptr;
       child = GetNextSiblingElt(child)) {
    if (IsEqual(GetElementName(child), tag)) return child;
  }
  return nullptr;
}

DOMElement* BaseTranslator::GetChildByTagForced(const DOMElement* element, const char* tag) {
  DOMElement* child = GetChildByTag(element, tag);
  if (child == nullptr) {
    ThrowZTException(kErrMissingElement, std::string(tag != nullptr ? tag : ""),
                     DescribeElement(element));
  }
  return child;
}

// A namespace-aware DOM is searched by local name in every namespace, so
// that a prefixed document is found as well as one in a default namespace;
// a DOM built without namespaces is searched by tag name.
DOMNodeList* BaseTranslator::GetElementsByTagName(const DOMDocument* document, const char* tag) {
  if (document == nullptr || tag == nullptr) return nullptr;
  const DOMElement* root = document->getDocumentElement();
  xmltext::AsciiName wide(tag);
  if (root != nullptr && root->getLocalName() != nullptr) {
    static const XMLCh kAny[] = {u'*', 0};
    return document->getElementsByTagNameNS(kAny, wide.Get());
  }
  return document->getElementsByTagName(wide.Get());
}

DOMNodeList* BaseTranslator::GetElementsByTagName(const DOMElement* element, const char* tag) {
  if (element == nullptr || tag == nullptr) return nullptr;
  xmltext::AsciiName wide(tag);
  if (element->getLocalName() != nullptr) {
    static const XMLCh kAny[] = {u'*', 0};
    return element->getElementsByTagNameNS(kAny, wide.Get());
  }
  return element->getElementsByTagName(wide.Get());
}

DOMElement* BaseTranslator::GetFirstChildElt(const DOMNode* node) {
  if (node == nullptr) return nullptr;
  for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    if (child->getNodeType() == DOMNode::ELEMENT_NODE) return static_cast<DOMElement*>(child);
  }
  return nullptr;
}

DOMElement* BaseTranslator::GetNextSiblingElt(const DOMNode* node) {
  if (node == nullptr) return nullptr;
  for (DOMNode* next = node->getNextSibling(); next != nullptr; next = next->getNextSibling()) {
    if (next->getNodeType() == DOMNode::ELEMENT_NODE) return static_cast<DOMElement*>(next);
  }
  return nullptr;
}

bool BaseTranslator::IsEqual(const XMLCh* text, const char* other) {
  if (text == nullptr || other == nullptr) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(other);
  const XMLCh* q = text;
  // The names compared are ASCII, and most differ early: one character
  // against one byte until the first byte that is not ASCII.
  while (*p != 0 && *p < 0x80) {
    if (*q != static_cast<XMLCh>(*p)) return false;
    ++p;
    ++q;
  }
  while (*p != 0) {
    long c = NextUtf8(p);
    if (c < 0) return false;
    if (c >= 0x10000) {
      unsigned long v = static_cast<unsigned long>(c) - 0x10000;
      if (q[0] != static_cast<XMLCh>(0xD800 + (v >> 10))) return false;
      if (q[1] != static_cast<XMLCh>(0xDC00 + (v & 0x3FF))) return false;
      q += 2;
    } else {
      if (*q != static_cast<XMLCh>(c)) return false;
      ++q;
    }
  }
  return *q == 0;
}

bool BaseTranslator::IsEqual(const ZantorTranscoder* transcoder, const XMLCh* text,
                             const std::string& other) {
  if (text == nullptr) return false;
  if (transcoder == nullptr) return IsEqual(text, other.c_str());
  try {
    return transcoder->transcodeTo(text) == other;
  } catch (const ZTException&) {
    return false;  // a text the encoding cannot hold equals no 8-bit text
  }
}

double BaseTranslator::VerifyDouble(const XMLCh* text) {
  if (text == nullptr) {
    ThrowZTException(kErrBadNumber, std::string(), "no text given",
                     NumericValue::DescribeRefusal(std::string_view()));
  }
  return VerifyDouble(ToString(text));
}

double BaseTranslator::VerifyDouble(const std::string& text) {
  double value = 0.0;
  if (!NumericValue::TryParse(text, value)) {
    ThrowZTException(kErrBadNumber, text, "a number was expected",
                     NumericValue::DescribeRefusal(text));
  }
  return value;
}

std::int64_t BaseTranslator::VerifyInt(const XMLCh* text) {
  if (text == nullptr) ThrowZTException(kErrBadInteger, std::string(), "no text given");
  const std::string utf8 = ToString(text);
  std::string_view digits = Trim(utf8);
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits = {};
  }
  std::int64_t value = 0;
  const char* last = digits.data() + digits.size();
  std::from_chars_result result = std::from_chars(digits.data(), last, value, 10);
  if (digits.empty() || result.ec != std::errc() || result.ptr != last) {
    ThrowZTException(kErrBadInteger, utf8, "an integer was expected");
  }
  return value;
}

std::string BaseTranslator::ToString(const XMLCh* text) { return xmltext::ToUtf8(text); }

}  // namespace KVZantor_931
