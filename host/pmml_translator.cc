#include "host/translator.h"

namespace KVZantor_931 {

PMMLTranslator::PMMLTranslator(const std::string& name) : m_name(name) {}
PMMLTranslator::~PMMLTranslator() = default;

ScoreModel* PMMLTranslator::ParseFromTree(DOMElement*, DOMElement*, DOMElement*,
                                          const std::string&) {
  return nullptr;
}
ScoreModel* PMMLTranslator::ParseFromTree(DOMDocument*, const std::string&) { return nullptr; }

ScoreDictionary* PMMLTranslator::ParseDictionary(const DOMElement*, bool) {
  return new BaseDictionary();
}
TransformationDictionary* PMMLTranslator::HandleTransformationDictionary(
    const DOMElement*, const ScoreDictionary* source) {
  return new TransformationDictionary(source);
}
ScorePredicate* PMMLTranslator::ParsePredicate(const DOMElement*, const ScoreDictionary*,
                                               const ScoreDictionary*, bool) {
  return nullptr;
}
ScorePredicate* PMMLTranslator::ParseCompoundPredicate(const DOMElement*, const ScoreDictionary*,
                                                       const ScoreDictionary*, bool) {
  return nullptr;
}
ScorePredicate* PMMLTranslator::ParseSetPredicate(const DOMElement*, const ScoreDictionary*,
                                                  const ScoreDictionary*) {
  return nullptr;
}
std::vector<std::string> PMMLTranslator::GetArrayElements(const DOMElement*, const XMLCh*,
                                                          const ScoreDictVar*) {
  return {};
}
std::vector<std::string> PMMLTranslator::Remove(const ScoreDictVar*,
                                                const std::vector<std::string>&) {
  return {};
}

}  // namespace KVZantor_931
