// The rewrite behind --unwrap-compounds: compound predicates that hold
// fewer than two members besides True and False, as some modelling tools
// write them, replaced in the DOM by what they mean before translation.
// The plug-in refuses such compounds (error 260176); the rewrite is asked
// for, never applied by default, so that a document is read as written
// unless the user says otherwise.
//
// A CompoundPredicate whose members other than True and False number fewer
// than two is replaced:
//   - by its one member, when it has exactly one member of any kind;
//   - by False when it is an and holding False, by True when it is an or
//     holding True;
//   - by its one other member, when it is an and whose other members are
//     all True, or an or whose other members are all False.
// Anything else (an empty compound, and of True members only, xor with a
// constant, ...) is left for the plug-in to judge. Compounds nested in a
// compound are rewritten first, so a rewrite can make its parent a
// candidate in turn. Elements are compared by their PMML names
// (BaseTranslator::GetElementName); a replaced compound and its removed
// constants are released.
#ifndef FRONTEND_COMPOUND_UNWRAP_H_
#define FRONTEND_COMPOUND_UNWRAP_H_

#include <xercesc/dom/DOM.hpp>

namespace ruleset_frontend {

// Rewrites every such CompoundPredicate of `document`; returns how many
// were replaced.
int UnwrapCompounds(XERCES_CPP_NAMESPACE::DOMDocument* document);

}  // namespace ruleset_frontend

#endif  // FRONTEND_COMPOUND_UNWRAP_H_
