/*
 * Reduces the rule-set models directly under the document's root to two flags, which the header's
 * inline methods apply to each case. Read walks the tree once, and the result keeps no pointer
 * into it.
 */
#include "frontend/standard_result.h"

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

}  // namespace

StandardResult StandardResult::Read(const xc::DOMDocument* document, bool enabled) {
  StandardResult result;
  result.m_enabled = enabled;
  // The flags stay false here, so Confidence and Position hand back what they are given.
  if (!enabled || document == nullptr || document->getDocumentElement() == nullptr) return result;
  int models = 0;
  int withDefault = 0;
  int withDefaultScore = 0;
  for (const xc::DOMElement* model =
           BaseTranslator::GetFirstChildElt(document->getDocumentElement());
       model != nullptr; model = BaseTranslator::GetNextSiblingElt(model)) {
    if (!IsNamed(model, Tags::XML_ELE_RULESETMODEL)) continue;
    ++models;
    bool confidence = false;
    bool score = false;
    for (const xc::DOMElement* child = BaseTranslator::GetFirstChildElt(model); child != nullptr;
         child = BaseTranslator::GetNextSiblingElt(child)) {
      if (!IsNamed(child, Tags::XML_ELE_RULESET)) continue;
      // Presence alone counts, whatever the value; one RuleSet child that writes the attribute is
      // enough for its model.
      confidence = confidence ||
                   BaseTranslator::GetAttribute(child, Tags::XML_ATT_RULESET_DEFAULTCONF) != nullptr;
      score = score ||
              BaseTranslator::GetAttribute(child, Tags::XML_ATT_RULESET_DEFAULTSCORE) != nullptr;
    }
    withDefault += confidence ? 1 : 0;
    withDefaultScore += score ? 1 : 0;
  }
  // No default score, no prediction: then no confidence either.
  result.m_noConfidenceWhenNoneFires = models > 0 && (withDefault == 0 || withDefaultScore == 0);
  // Without the models > 0 test, a document with no rule-set model would set the flag. Two models,
  // one with a default score and neither with a default confidence, lose the confidence but keep
  // the prediction.
  result.m_noPredictionWhenNoneFires = models > 0 && withDefaultScore == 0;
  return result;
}

}  // namespace ruleset_frontend
