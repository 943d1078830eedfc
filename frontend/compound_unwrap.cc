#include "frontend/compound_unwrap.h"

#include <string>
#include <vector>

#include "frontend/element_walk.h"
#include "host/pmml_tags.h"
#include "host/translator.h"

namespace ruleset_frontend {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;
using KVZantor_931::BaseTranslator;
using Tags = KVZantor_931::PMMLModelTags;

bool IsNamed(const xc::DOMElement* element, const char* name) {
  return BaseTranslator::IsEqual(BaseTranslator::GetElementName(element), name);
}

// A new True or False element in the namespace and with the prefix of
// `like`.
xc::DOMElement* NewConstant(xc::DOMElement* like, const char* name) {
  std::u16string qualified;
  if (const XMLCh* prefix = like->getPrefix()) qualified = std::u16string(prefix) + u":";
  qualified.append(name, name + std::char_traits<char>::length(name));  // ASCII
  return like->getOwnerDocument()->createElementNS(like->getNamespaceURI(), qualified.c_str());
}

// What `compound` stands for: one of its members, a new constant, or null
// when it is left as it is.
xc::DOMElement* Meaning(xc::DOMElement* compound) {
  std::vector<xc::DOMElement*> members;
  std::vector<xc::DOMElement*> others;  // members other than True and False
  bool holdsTrue = false;
  bool holdsFalse = false;
  for (xc::DOMElement* child = BaseTranslator::GetFirstChildElt(compound); child != nullptr;
       child = BaseTranslator::GetNextSiblingElt(child)) {
    if (!IsPredicate(child)) continue;
    members.push_back(child);
    if (IsNamed(child, Tags::XML_ELE_TRUE)) {
      holdsTrue = true;
    } else if (IsNamed(child, Tags::XML_ELE_FALSE)) {
      holdsFalse = true;
    } else {
      others.push_back(child);
    }
  }
  if (others.size() >= 2) return nullptr;
  if (members.size() == 1) return members.front();
  const XMLCh* op = BaseTranslator::GetAttribute(compound, Tags::XML_ATT_BOOLEANOPERATOR);
  const bool isAnd = BaseTranslator::IsEqual(op, Tags::XML_VAL_AND);
  const bool isOr = BaseTranslator::IsEqual(op, Tags::XML_VAL_OR);
  if (isAnd && holdsFalse) return NewConstant(compound, Tags::XML_ELE_FALSE);
  if (isOr && holdsTrue) return NewConstant(compound, Tags::XML_ELE_TRUE);
  if (others.size() == 1 && ((isAnd && !holdsFalse) || (isOr && !holdsTrue))) {
    return others.front();
  }
  return nullptr;
}

// Rewrites the compounds below `parent` (not `parent` itself), innermost
// first, with an explicit stack so that no nesting depth can exhaust the
// call stack.
int UnwrapBelow(xc::DOMElement* root) {
  struct Frame {
    xc::DOMElement* element;
    bool childrenDone;
  };
  int replaced = 0;
  std::vector<Frame> stack = {{root, false}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    xc::DOMElement* element = frame.element;
    if (!frame.childrenDone) {
      frame.childrenDone = true;
      for (xc::DOMElement* child = BaseTranslator::GetFirstChildElt(element); child != nullptr;
           child = BaseTranslator::GetNextSiblingElt(child)) {
        stack.push_back({child, false});  // `frame` is not used after this
      }
      continue;
    }
    stack.pop_back();
    if (element == root || !IsNamed(element, Tags::XML_ELE_COMPOUNDPREDICATE)) continue;
    xc::DOMElement* meaning = Meaning(element);
    if (meaning == nullptr) continue;
    xc::DOMNode* parent = element->getParentNode();
    if (meaning->getParentNode() == element) element->removeChild(meaning);
    parent->replaceChild(meaning, element);
    element->release();
    ++replaced;
  }
  return replaced;
}

}  // namespace

int UnwrapCompounds(xc::DOMDocument* document) {
  if (document == nullptr || document->getDocumentElement() == nullptr) return 0;
  return UnwrapBelow(document->getDocumentElement());
}

}  // namespace ruleset_frontend
