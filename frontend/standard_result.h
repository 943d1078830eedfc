// What --pmml-standard changes in a case's result after the plug-in scored
// it: the parts of the PMML standard's reading that no rewrite of the
// document can say, applied by the front ends (ruleset-score's block
// scorer, the Python package) to the batch entry's outputs.
//
//   - A rule set without defaultConfidence gives no confidence when no rule
//     fires: the confidence is "not set" (kConfidenceNotSet, the plug-in's
//     own value for a model that sets none; -1 in the CSV output, null in
//     JSON, NaN in Python). With several rule sets voting the vote's
//     confidence is a share of every model's value, so it is left as the
//     plug-in gives it unless no rule of any model fired and no model
//     writes defaultConfidence: then no model has a confidence to give.
//   - A rule set without defaultScore predicts nothing when no rule fires
//     (the plug-in predicts its first category then), and has no
//     confidence. With several rule sets, only when no rule of any model
//     fired and no model writes defaultScore.
//   - An invalid value (frontend/value_treatment.h) of an input field whose
//     invalidValueTreatment is returnInvalid or not written (the
//     standard's default), or a missing value of one whose
//     missingValueTreatment is returnInvalid, makes the case's result
//     invalid: no prediction, no confidence, no fired rules, and the
//     field named in an `invalid` column. A field that writes another
//     invalid treatment is treated as it says. A text that is no number
//     in a numeric field is found when the case is read; other invalid
//     values need a look at each value (Looks).
//
// Off (every result as the plug-in gives it) unless read with the option.
// Thread-safe: read-only after Read.
#ifndef FRONTEND_STANDARD_RESULT_H_
#define FRONTEND_STANDARD_RESULT_H_

#include <cstddef>

#include <xercesc/dom/DOM.hpp>

#include "frontend/value_treatment.h"

namespace ruleset_frontend {

// The confidence of a result that has none, as the batch entry gives it.
constexpr double kConfidenceNotSet = -1.0;

class StandardResult {
 public:
  // What the document's rule-set models of the PMML tree (not copies in
  // an Extension) say; `enabled` false gives the plug-in's results.
  static StandardResult Read(const XERCES_CPP_NAMESPACE::DOMDocument* document, bool enabled);

  bool Enabled() const { return m_enabled; }

  // The confidence to report for a case the plug-in gave `confidence`
  // with `firedRules` rules listed as fired.
  double Confidence(double confidence, std::size_t firedRules) const {
    return m_noConfidenceWhenNoneFires && firedRules == 0 ? kConfidenceNotSet : confidence;
  }

  // The category position to report for a case the plug-in gave
  // `position` with `firedRules` rules listed as fired: -1 for none.
  int Position(int position, std::size_t firedRules) const {
    return m_noPredictionWhenNoneFires && firedRules == 0 ? -1 : position;
  }

  // Whether a value of class `valueClass` of the field makes the case's
  // result invalid (never without the option).
  bool MakesInvalid(const FieldTreatment& field, ValueClass valueClass) const {
    if (!m_enabled || !field.IsActiveInput()) return false;
    if (valueClass == ValueClass::kMissing) return field.MissingReturnsInvalid();
    return valueClass == ValueClass::kInvalid &&
           (field.GetInvalidTreatment() == FieldTreatment::Invalid::kNotWritten ||
            field.GetInvalidTreatment() == FieldTreatment::Invalid::kReturnInvalid);
  }
  // Whether a case needs a look at the field's value to find that: a
  // number or known text may be invalid, or a missing value makes the
  // result invalid.
  bool Looks(const FieldTreatment& field) const {
    return (field.CanFindInvalid() && MakesInvalid(field, ValueClass::kInvalid)) ||
           MakesInvalid(field, ValueClass::kMissing);
  }

 private:
  bool m_enabled = false;
  bool m_noConfidenceWhenNoneFires = false;
  bool m_noPredictionWhenNoneFires = false;
};

}  // namespace ruleset_frontend

#endif  // FRONTEND_STANDARD_RESULT_H_
