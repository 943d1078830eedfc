#include "frontend/element_walk.h"

#include <xercesc/dom/DOMNode.hpp>

#include "host/translator.h"

namespace ruleset_frontend {

namespace xc = XERCES_CPP_NAMESPACE;
using KVZantor_931::BaseTranslator;

xc::DOMElement* NextInDocumentOrder(xc::DOMElement* element, xc::DOMElement* root,
                                    bool enterChildren) {
  xc::DOMElement* next = enterChildren ? BaseTranslator::GetFirstChildElt(element) : nullptr;
  while (next == nullptr && element != root) {
    next = BaseTranslator::GetNextSiblingElt(element);
    if (next == nullptr) {
      xc::DOMNode* parent = element->getParentNode();
      element = parent != nullptr && parent->getNodeType() == xc::DOMNode::ELEMENT_NODE
                    ? static_cast<xc::DOMElement*>(parent)
                    : root;
    }
  }
  return next;
}

}  // namespace ruleset_frontend
