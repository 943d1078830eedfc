#include "frontend/pmml_standard.h"

#include <string>

#include "frontend/compound_unwrap.h"
#include "host/pmml_tags.h"
#include "host/translator.h"

namespace ruleset_frontend {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;
using KVZantor_931::BaseTranslator;
using Tags = KVZantor_931::PMMLModelTags;

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Sets the unqualified attribute `name` of `rule` to `value` when the rule
// does not write it; returns whether it did.
bool SetWhenAbsent(xc::DOMElement* rule, const char* name, const std::string& value) {
  const std::u16string attribute = Ascii(name);
  if (rule->hasAttribute(attribute.c_str())) return false;
  rule->setAttribute(attribute.c_str(), Ascii(value).c_str());
  return true;
}

}  // namespace

int ApplyPmmlStandard(xc::DOMDocument* document) {
  if (document == nullptr || document->getDocumentElement() == nullptr) return 0;
  int changed = UnwrapCompounds(document);
  // Document order, with an explicit walk so that no nesting depth can
  // exhaust the call stack.
  int position = 0;
  xc::DOMElement* const root = document->getDocumentElement();
  xc::DOMElement* element = root;
  while (element != nullptr) {
    if (BaseTranslator::IsEqual(BaseTranslator::GetElementName(element),
                                Tags::XML_ELE_RULESET_RULE_SIMPLE)) {
      ++position;
      bool touched = SetWhenAbsent(element, Tags::XML_ATT_SIMPLERULE_WEIGHT, "1");
      touched = SetWhenAbsent(element, Tags::XML_ATT_SIMPLERULE_CONF, "1") || touched;
      touched = SetWhenAbsent(element, Tags::XML_ATT_SIMPLERULE_ID, std::to_string(position)) ||
                touched;
      if (touched) ++changed;
    }
    xc::DOMElement* next = BaseTranslator::GetFirstChildElt(element);
    while (next == nullptr && element != root) {
      next = BaseTranslator::GetNextSiblingElt(element);
      if (next == nullptr) {
        xc::DOMNode* parent = element->getParentNode();
        element = parent != nullptr && parent->getNodeType() == xc::DOMNode::ELEMENT_NODE
                      ? static_cast<xc::DOMElement*>(parent)
                      : root;
      }
    }
    element = next;
  }
  return changed;
}

}  // namespace ruleset_frontend
