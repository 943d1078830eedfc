// Category splits: the split variables of a rule's condition for ordinal and
// nominal fields.
#include "translation/rule_set_translator.h"

namespace KVZantor_931 {

void RuleSetTranslator::BuildDiscreteSplit(std::vector<ScoreSplitVar*>& /*splits*/,
                                           DOMElement* /*parent*/, const ScoreDictVar* /*var*/,
                                           int /*position*/, const XMLCh* /*field*/) {}

int RuleSetTranslator::GetOrdinalIndexRange(DOMElement* /*predicate*/,
                                            const ScoreDictVar* /*var*/, int& /*first*/,
                                            int& /*last*/) {
  return 0;
}

void RuleSetTranslator::PutNominalValue(const ScoreDictVar* /*var*/, DiscreteSplit* /*split*/,
                                        const XMLCh* /*value*/, int /*position*/) {}

void RuleSetTranslator::BuildSetSplit(std::vector<ScoreSplitVar*>& /*splits*/,
                                      DOMElement* /*setPredicate*/, const ScoreDictVar* /*var*/,
                                      int /*position*/) {}

}  // namespace KVZantor_931
