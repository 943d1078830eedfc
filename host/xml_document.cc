#include "host/xml_document.h"

#include <xercesc/dom/DOM.hpp>

#include "host/zt_exception.h"

namespace KVZantor_931 {

XercesRuntime::XercesRuntime() = default;
XercesRuntime::~XercesRuntime() = default;

std::unique_ptr<XmlDocument> XmlDocument::ParseText(const std::string&, const std::string&) {
  return nullptr;
}
std::unique_ptr<XmlDocument> XmlDocument::ParseStream(std::istream&, const std::string&) {
  return nullptr;
}
std::unique_ptr<XmlDocument> XmlDocument::ParseFile(const std::string&) { return nullptr; }
XmlDocument::~XmlDocument() = default;
std::string XmlDocument::GetEncoding() const { return "UTF-8"; }

}  // namespace KVZantor_931
