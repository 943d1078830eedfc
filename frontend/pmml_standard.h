// The rewrite behind --pmml-standard: a document read as the PMML standard
// reads it where the plug-in's own reading differs, applied in the DOM
// before translation, so that the plug-in's default results never change.
// Asked for, never applied by default.
//
// It applies UnwrapCompounds (frontend/compound_unwrap.h),
// FoldFieldConjunctions (frontend/field_conjunctions.h: a rule's top `and`
// of members of one field that the plug-in refuses) and
// RewriteThreeValued (frontend/three_valued.h: missing values and the
// compounds of constants read as the standard reads them), then:
//   - a SimpleRule without weight or without confidence is given 1 for it
//     (the standard's default; the plug-in reads an absent one as 0), so
//     that an unweighted weightedSum or weightedMax rule set weighs its
//     rules alike and a rule without confidence reports 1;
//   - a SimpleRule without id is named by its position among all the
//     document's SimpleRules, counted from 1, so that the fired rules can
//     be told apart;
//   - the target of a classification RuleSetModel declared continuous in
//     the DataDictionary (as KNIME declares a boolean target) is read as
//     categorical, scored over its Values or its rules' scores; a
//     regression model is left to be refused;
//   - an ordinal DataField of type integer, float or double that lists no
//     Values is read as continuous, ordered by its numbers (the plug-in
//     otherwise knows no category to compare with); a string one is left
//     as written.
#ifndef FRONTEND_PMML_STANDARD_H_
#define FRONTEND_PMML_STANDARD_H_

#include <xercesc/dom/DOM.hpp>

namespace ruleset_frontend {

// Rewrites `document` as above; returns how many elements were changed
// (compounds replaced plus rules given an attribute).
int ApplyPmmlStandard(XERCES_CPP_NAMESPACE::DOMDocument* document);

}  // namespace ruleset_frontend

#endif  // FRONTEND_PMML_STANDARD_H_
