// Rule predicates read with the PMML standard's three-valued logic, part of
// the rewrite behind --pmml-standard (frontend/pmml_standard.h).
//
// In the standard a predicate on a missing value is unknown (isMissing and
// isNotMissing excepted), and/or/xor/surrogate combine unknowns by their
// truth tables, and a rule fires only when its predicate is true. The
// plug-in's predicates are two-valued: a comparison with a missing value is
// false, except notEqual and isNotIn, and lessThan and lessOrEqual of an
// ordinal field (a missing value is below every category), which are true;
// xor is the parity of its members' two-valued outcomes; surrogate is the
// outcome of one member. The two agree on and, or and every other simple
// predicate, so only a predicate that holds xor, surrogate, one of those
// comparisons, or a compound
// of fewer than two members besides True and False, is rewritten: it is
// replaced by the two-valued predicate "P is true", built from and, or,
// xor (of members that are never unknown), simple predicates and
// isMissing / isNotMissing guards. Every other predicate is left as
// written, so a document without these features is scored as before.
//
// The construction follows, for each element, four two-valued predicates
// of its three-valued value v: v is true, v is false, v is not true, v is
// not false (and from them: v is unknown, v is known):
//   - a comparison p of field f: true is p, guarded by isNotMissing(f) for
//     those true on a missing value; false is the opposite comparison,
//     guarded the same way; unknown is isMissing(f);
//   - and: true when every member is true, false when some member is;
//     or the other way round;
//   - xor: true (false) when every member is known and the parity of the
//     members' "true" predicates is odd (even): linear in its members;
//   - surrogate: true when the first member is, or when it is unknown and
//     the surrogate of the others is true; a surrogate of one member is it;
//   - a compound of one member is that member; True and False members are
//     folded (xor of True and P is the negation of P).
// Each xor or surrogate level refers to its members several times, so a
// deep nesting of them grows the predicate geometrically: a predicate that
// would grow past the bound below refuses the document with the rule's
// place (error 100017) rather than building it.
#ifndef FRONTEND_THREE_VALUED_H_
#define FRONTEND_THREE_VALUED_H_

#include <cstddef>

#include <xercesc/dom/DOM.hpp>

namespace ruleset_frontend {

// The most elements a rewritten predicate may have: this many plus
// kRewriteGrowth times the elements of the predicate as written.
constexpr std::size_t kRewriteBaseElements = 4096;
constexpr std::size_t kRewriteGrowth = 16;

// Rewrites the predicate of every SimpleRule and CompoundRule of
// `document` that needs it, as above; returns how many were rewritten.
// Throws KVZantor_931::ZTException (kErrDocumentOverLimit) for a predicate
// over the bound.
int RewriteThreeValued(XERCES_CPP_NAMESPACE::DOMDocument* document);

}  // namespace ruleset_frontend

#endif  // FRONTEND_THREE_VALUED_H_
