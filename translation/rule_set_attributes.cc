// A RuleSet's own attributes (record count, nbCorrect, default score and
// confidence) and its list of rule selection methods.
#include <vector>

#include "translation/rule_set_translator.h"

namespace KVZantor_931 {

// Returns true on every normal exit; a negative default confidence is refused by an exception, not
// by false. An absent or empty attribute makes no setter call, so the model keeps what it held.
bool RuleSetTranslator::ParseRuleSetAttributes(int model, DOMElement* ruleSet,
                                               RuleSetModel* ruleSetModel) {
  const XMLCh* text = GetAttribute(ruleSet, PMMLModelTags::XML_ATT_RULESET_RECOUNT);
  if (HasText(text)) ruleSetModel->SetRecordCount(VerifyDouble(text), model);

  text = GetAttribute(ruleSet, PMMLModelTags::XML_ATT_RULESET_NBCORRECT);
  if (HasText(text)) ruleSetModel->SetnbCorrect(VerifyDouble(text), model);

  text = GetAttribute(ruleSet, PMMLModelTags::XML_ATT_RULESET_DEFAULTSCORE);
  if (HasText(text)) ruleSetModel->SetDefaultScore(Transcode(text), model);

  text = GetAttribute(ruleSet, PMMLModelTags::XML_ATT_RULESET_DEFAULTCONF);
  // This early exit works only because confidence is read last: an attribute read below it would
  // be skipped whenever confidence is absent.
  if (!HasText(text)) return true;
  const double confidence = VerifyDouble(text);
  // Zero passes and there is no upper limit here: -0.5 is refused, while 1.5 reaches the model.
  if (confidence < 0.0) {
    ThrowZTException(260183, ToString(text), PMMLModelTags::XML_ATT_RULESET_DEFAULTCONF);
  }
  ruleSetModel->SetDefaultConfidence(confidence, model);
  return true;
}

// False means the search gave no list at all; a list of length zero still sets an empty vector and
// returns true.
bool RuleSetTranslator::ParseRuleSelectionMethods(int model, DOMElement* ruleSet,
                                                  RuleSetModel* ruleSetModel) {
  DOMNodeList* elements =
      FindModelElements(ruleSet, PMMLModelTags::XML_ELE_RULESET_RULESELECMETHOD);
  if (elements == nullptr) return false;

  std::vector<RuleSetModel::RuleSetMethod> methods;
  const int count = static_cast<int>(elements->getLength());
  // Document order and repeats are kept, so firstHit, weightedMax, firstHit gives three entries.
  for (int i = 0; i < count; ++i) {
    const DOMElement* element = static_cast<const DOMElement*>(elements->item(i));
    const XMLCh* criterion = GetAttribute(element, PMMLModelTags::XML_ATT_RULESET_RULESELECMETHOD);
    if (IsEqual(criterion, PMMLModelTags::XML_VAL_RULECRITERION_FIRSTHIT)) {
      methods.push_back(RuleSetModel::firstHit);
    } else if (IsEqual(criterion, PMMLModelTags::XML_VAL_RULECRITERION_WSUM)) {
      methods.push_back(RuleSetModel::weightedSum);
    } else if (IsEqual(criterion, PMMLModelTags::XML_VAL_RULECRITERION_WMAX)) {
      methods.push_back(RuleSetModel::weightedMax);
    } else {
      ThrowZTException(260153, ToString(criterion), PMMLModelTags::XML_ATT_RULESET_RULESELECMETHOD,
                       PMMLModelTags::XML_ELE_RULESET_RULESELECMETHOD);
    }
  }
  // Set only after the loop, so an unknown criterion in second place keeps the first from reaching
  // the model too.
  ruleSetModel->SetAllRuleSelectionMethods(methods, model);
  return true;
}

}  // namespace KVZantor_931
