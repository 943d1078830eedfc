// The document-order walk of the front ends' DOM rewrites: an explicit
// walk, so that no nesting depth can exhaust the call stack.
#ifndef FRONTEND_ELEMENT_WALK_H_
#define FRONTEND_ELEMENT_WALK_H_

#include <functional>

#include <xercesc/dom/DOMElement.hpp>

namespace ruleset_frontend {

// The element after `element` in document order within `root`, entering
// `element`'s children only when `enterChildren`; null after the last.
// The element in hand may be changed below itself before the call.
XERCES_CPP_NAMESPACE::DOMElement* NextInDocumentOrder(XERCES_CPP_NAMESPACE::DOMElement* element,
                                         XERCES_CPP_NAMESPACE::DOMElement* root, bool enterChildren = true);

// Whether `element` is a predicate: SimplePredicate, CompoundPredicate,
// SimpleSetPredicate, True or False.
bool IsPredicate(const XERCES_CPP_NAMESPACE::DOMElement* element);

// Calls `rewrite` on every SimpleRule and CompoundRule below `root`, in
// document order, a rule before the rules nested in it, never entering a
// predicate; `rewrite` may change the rule's predicate. Returns how many
// calls answered true.
int RewriteEachRule(XERCES_CPP_NAMESPACE::DOMElement* root,
                    const std::function<bool(XERCES_CPP_NAMESPACE::DOMElement*)>& rewrite);

}  // namespace ruleset_frontend

#endif  // FRONTEND_ELEMENT_WALK_H_
