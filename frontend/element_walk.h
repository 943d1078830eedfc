// The document-order walk of the front ends' DOM rewrites: an explicit
// walk, so that no nesting depth can exhaust the call stack.
#ifndef FRONTEND_ELEMENT_WALK_H_
#define FRONTEND_ELEMENT_WALK_H_

#include <xercesc/dom/DOMElement.hpp>

namespace ruleset_frontend {

// The element after `element` in document order within `root`, entering
// `element`'s children only when `enterChildren`; null after the last.
// The element in hand may be changed below itself before the call.
XERCES_CPP_NAMESPACE::DOMElement* NextInDocumentOrder(XERCES_CPP_NAMESPACE::DOMElement* element,
                                         XERCES_CPP_NAMESPACE::DOMElement* root, bool enterChildren = true);

}  // namespace ruleset_frontend

#endif  // FRONTEND_ELEMENT_WALK_H_
