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
//
// Off (every result as the plug-in gives it) unless read with the option.
// Thread-safe: read-only after Read.
#ifndef FRONTEND_STANDARD_RESULT_H_
#define FRONTEND_STANDARD_RESULT_H_

#include <cstddef>

#include <xercesc/dom/DOM.hpp>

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

 private:
  bool m_enabled = false;
  bool m_noConfidenceWhenNoneFires = false;
};

}  // namespace ruleset_frontend

#endif  // FRONTEND_STANDARD_RESULT_H_
