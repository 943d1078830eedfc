#include "host/translator.h"

namespace KVZantor_931 {

ScoreTranslator::~ScoreTranslator() = default;
BaseTranslator::BaseTranslator() = default;
BaseTranslator::~BaseTranslator() = default;

ScoreModel* BaseTranslator::ParseFromTree(DOMElement*, ScoreModel*, const std::string&) {
  return nullptr;
}
ScoreModel* BaseTranslator::ParseFromTree(DOMElement*, ScoreDictionary*, ScoreDictionary*,
                                          const std::string&) {
  return nullptr;
}
ScoreModel* BaseTranslator::ParseFromTree(const std::string&, const std::string&) {
  return nullptr;
}
ScoreModel* BaseTranslator::ParseFromTree(std::istream&, const std::string&) { return nullptr; }
ScoreModel* BaseTranslator::ParseFromTree(DOMDocument* document, ScoreDictionary*,
                                          const std::string& encoding) {
  return ParseFromTree(document, encoding);
}
ScoreModel* BaseTranslator::ParseFromTree(std::istream&, const std::string&, const std::string&) {
  return nullptr;
}
void BaseTranslator::CreateTranscoder(const std::string& encoding) {
  m_transcoder = std::make_unique<ZantorTranscoder>(encoding);
}
std::string BaseTranslator::Transcode(const XMLCh*) const { return std::string(); }
const XMLCh* BaseTranslator::GetAttribute(const DOMElement*, const char*) { return nullptr; }
const XMLCh* BaseTranslator::GetAttributeForced(const DOMElement*, const char*) { return nullptr; }
DOMElement* BaseTranslator::GetChildByTag(const DOMElement*, const char*) { return nullptr; }
DOMElement* BaseTranslator::GetChildByTagForced(const DOMElement*, const char*) { return nullptr; }
DOMNodeList* BaseTranslator::GetElementsByTagName(const DOMDocument*, const char*) {
  return nullptr;
}
DOMNodeList* BaseTranslator::GetElementsByTagName(const DOMElement*, const char*) {
  return nullptr;
}
DOMElement* BaseTranslator::GetFirstChildElt(const DOMNode*) { return nullptr; }
DOMElement* BaseTranslator::GetNextSiblingElt(const DOMNode*) { return nullptr; }
bool BaseTranslator::IsEqual(const XMLCh*, const char*) { return false; }
bool BaseTranslator::IsEqual(const ZantorTranscoder*, const XMLCh*, const std::string&) {
  return false;
}
double BaseTranslator::VerifyDouble(const XMLCh*) { return 0.0; }
double BaseTranslator::VerifyDouble(const std::string&) { return 0.0; }
long BaseTranslator::VerifyInt(const XMLCh*) { return 0; }
std::string BaseTranslator::ToString(const XMLCh*) { return std::string(); }

}  // namespace KVZantor_931
