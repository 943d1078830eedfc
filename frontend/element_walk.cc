/*
 * Steps through a DOM subtree by sibling and parent links, keeping no stack. The rule rewrite
 * drives that step and uses the predicate test to decide which subtrees to pass over.
 */
#include "frontend/element_walk.h"

#include <xercesc/dom/DOMNode.hpp>

#include "host/pmml_tags.h"
#include "host/translator.h"

namespace ruleset_frontend {

namespace xc = XERCES_CPP_NAMESPACE;
using KVZantor_931::BaseTranslator;
using Tags = KVZantor_931::PMMLModelTags;

namespace {

bool IsNamed(const xc::DOMElement* element, const char* name) {
  return BaseTranslator::IsEqual(BaseTranslator::GetElementName(element), name);
}

}  // namespace

xc::DOMElement* NextInDocumentOrder(xc::DOMElement* element, xc::DOMElement* root,
                                    bool enterChildren) {
  xc::DOMElement* next = enterChildren ? BaseTranslator::GetFirstChildElt(element) : nullptr;
  // Climbs until an ancestor has a next sibling: in root(B(C), D), C has none, so B is tried and
  // gives D. Stopping at root keeps the walk from reaching root's own siblings.
  while (next == nullptr && element != root) {
    next = BaseTranslator::GetNextSiblingElt(element);
    if (next == nullptr) {
      xc::DOMNode* parent = element->getParentNode();
      // Without a parent element the climb jumps to root, which ends the loop with null.
      element = parent != nullptr && parent->getNodeType() == xc::DOMNode::ELEMENT_NODE
                    ? static_cast<xc::DOMElement*>(parent)
                    : root;
    }
  }
  return next;
}

bool IsPredicate(const xc::DOMElement* element) {
  return IsNamed(element, Tags::XML_ELE_PREDICATE) ||
         IsNamed(element, Tags::XML_ELE_COMPOUNDPREDICATE) ||
         IsNamed(element, Tags::XML_ELE_SETPREDICATE) || IsNamed(element, Tags::XML_ELE_TRUE) ||
         IsNamed(element, Tags::XML_ELE_FALSE);
}

int RewriteEachRule(xc::DOMElement* root, const std::function<bool(xc::DOMElement*)>& rewrite) {
  int rewritten = 0;
  xc::DOMElement* element = root;
  while (element != nullptr) {
    if (IsNamed(element, Tags::XML_ELE_RULESET_RULE_SIMPLE) ||
        IsNamed(element, Tags::XML_ELE_RULESET_RULE_COMP)) {
      if (rewrite(element)) ++rewritten;
    }
    // The step starts from the rule after its rewrite, so a replaced predicate is met in its new
    // form; the rule itself must stay in the tree.
    element = NextInDocumentOrder(element, root, !IsPredicate(element));
  }
  return rewritten;
}

}  // namespace ruleset_frontend
