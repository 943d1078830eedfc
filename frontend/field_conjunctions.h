// Part of the rewrite behind --pmml-standard (frontend/pmml_standard.h):
// the members of a rule's top `and` (or `or`) that read one field, folded
// into what they mean where the plug-in refuses them as written.
//
// The plug-in refuses an `and` whose comparisons of one field leave no
// value (x > 5 and x < 3 of a continuous field; x equal a and x equal b of
// a categorical one: error 260157), a comparison of an ordinal field that
// leaves no category (lessThan the lowest, greaterThan the highest:
// 260224), and a second set predicate of one field among one compound's
// members (260272). Read as the PMML standard does, each has a plain
// meaning:
//   - set predicates of one field that is not continuous (the plug-in
//     reads those of a continuous one) under `and` are one set predicate: isIn
//     of the isIn sets' common entries less the isNotIn entries, or isNotIn
//     of every isNotIn entry when none is isIn. Every member reads the one
//     field, so a missing value leaves both unknown: this holds in any
//     context, but it is applied only in a rule's top `and`;
//   - so are those under a rule's top `or`: isIn of what some isIn lists;
//     isNotIn of what every isNotIn lists and no isIn does, isNotMissing
//     when that is nothing (false rather than unknown on a missing value,
//     which fires no rule either);
//   - a rule's top predicate that can never be true (such an `and`, or
//     such an ordinal comparison on its own or as a member of the top
//     `and`) becomes False. On a missing value it is unknown rather than
//     false, but a rule (or a CompoundRule's nested rules) fires only when
//     its predicate is true, so the rule's outcome is the same; nothing
//     below a top `and` is rewritten, where `xor` or `surrogate` would
//     tell unknown from false.
// An `and` is read only when every one of its members is a simple or set
// predicate of a field the DataDictionary declares, so that no other error
// of the predicate is hidden. An `and` left with one member is read as it
// (by UnwrapCompounds, run after it).
#ifndef FRONTEND_FIELD_CONJUNCTIONS_H_
#define FRONTEND_FIELD_CONJUNCTIONS_H_

#include <xercesc/dom/DOM.hpp>

namespace ruleset_frontend {

// Rewrites the top predicate of every SimpleRule and CompoundRule of
// `document` as above; returns how many rules were changed.
int FoldFieldConjunctions(XERCES_CPP_NAMESPACE::DOMDocument* document);

}  // namespace ruleset_frontend

#endif  // FRONTEND_FIELD_CONJUNCTIONS_H_
