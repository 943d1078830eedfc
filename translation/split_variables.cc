// Range splits: the split variables of a rule's condition for continuous
// fields, and the collectors that walk a condition for every field.
#include "translation/rule_set_translator.h"

namespace KVZantor_931 {

bool RuleSetTranslator::CollectCompoundSplitVars(DOMElement* /*compound*/,
                                                 std::vector<ScoreSplitVar*>& /*splits*/) {
  return true;
}

bool RuleSetTranslator::CollectSimpleSplitVar(const XMLCh* /*field*/, DOMElement* /*parent*/,
                                              int /*position*/,
                                              std::vector<ScoreSplitVar*>& /*splits*/) {
  return true;
}

bool RuleSetTranslator::CollectSetSplitVar(const XMLCh* /*field*/, DOMElement* /*setPredicate*/,
                                           int /*position*/,
                                           std::vector<ScoreSplitVar*>& /*splits*/) {
  return true;
}

void RuleSetTranslator::BuildScaleSplit(std::vector<ScoreSplitVar*>& /*splits*/,
                                        DOMElement* /*parent*/, const ScoreDictVar* /*var*/,
                                        int /*position*/, const XMLCh* /*field*/) {}

void RuleSetTranslator::GetOperatorRange(const XMLCh* /*value*/, const XMLCh* /*op*/,
                                         double& /*lower*/, double& /*upper*/,
                                         bool& /*included*/) {}

}  // namespace KVZantor_931
