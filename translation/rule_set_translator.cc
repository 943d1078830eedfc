// RuleSetTranslator: construction and the frame of one ParseFromTree call.
// The reading steps live in document_walk.cc, mining_schema.cc,
// rule_set_attributes.cc, rule_reading.cc, cost_reading.cc and the split
// variable files.
#include "translation/rule_set_translator.h"

#include <memory>
#include <string>
#include <vector>

#include "translation/element_index.h"

namespace KVZantor_931 {

namespace {
const char* const kParseFromTreeName = "KVZantor_931::RuleSetTranslator::ParseFromTree";
}  // namespace

RuleSetTranslator::RuleSetTranslator() : PMMLTranslator(std::string()) {}

RuleSetTranslator::~RuleSetTranslator() = default;

void RuleSetTranslator::ForgetDocument() {
  m_elementIndex.reset();
  m_distributionParent = nullptr;
  m_distributionSum = 0.0;
}

DOMNodeList* RuleSetTranslator::FindElements(const DOMDocument* document, const char* tag) {
  if (m_elementIndex != nullptr && tag != nullptr) {
    if (DOMNodeList* list = m_elementIndex->Find(document, tag)) return list;
  }
  return GetElementsByTagName(document, tag);
}

DOMNodeList* RuleSetTranslator::FindElements(const DOMElement* element, const char* tag) {
  if (m_elementIndex != nullptr && tag != nullptr) {
    if (DOMNodeList* list = m_elementIndex->Find(element, tag)) return list;
  }
  return GetElementsByTagName(element, tag);
}

ScoreModel* RuleSetTranslator::ParseFromTree(DOMDocument* document, const std::string& encoding) {
  ScoringLog* log = ScoringLog::GetInstance();
  log->TraceText(1, "Enter:%s", kParseFromTreeName);
  if (document == nullptr) {
    log->TraceText(1, "Exit:%s", kParseFromTreeName);
    return nullptr;
  }

  // The fields are this call's working state: nothing of an earlier
  // document may be seen by the readers.
  m_targetName.clear();
  m_dataDictionary = nullptr;
  m_targetVariable = nullptr;
  ForgetDocument();

  // The model is released on every exception; a ZTException reaches the
  // caller as a copy of the caught one.
  std::unique_ptr<RuleSetModel> model;
  try {
    model = std::make_unique<RuleSetModel>();
    CreateTranscoder(encoding);
    // The tag searches of the reading steps are answered from one walk
    // over the document instead of one walk each.
    m_elementIndex = std::make_unique<ElementIndex>(
        document, std::vector<std::string>{PMMLModelTags::XML_ELE_RULESETMODEL,
                                           PMMLModelTags::XML_ELE_MININGSCHEMA,
                                           PMMLModelTags::XML_ELE_MININGFIELD,
                                           PMMLModelTags::XML_ELE_RULESET,
                                           PMMLModelTags::XML_ELE_RULESET_RULESELECMETHOD,
                                           PMMLModelTags::XML_ELE_EXTENSION,
                                           PMMLModelTags::XML_ELE_MISCLASSIFICATIONCOST,
                                           PMMLModelTags::XML_ELE_MISCLASSIFICATIONCOST_OLD});
    ParseDataDictionary(document, model.get());
    ParseTransformationDictionary(document, model.get());
    if (!ParseRuleSetModels(document, model.get())) model.reset();
  } catch (const ZTException& e) {
    ForgetDocument();
    model.reset();
    throw ZTException(e);
  } catch (...) {
    ForgetDocument();
    throw;
  }
  ForgetDocument();

  log->TraceText(1, "Exit:%s", kParseFromTreeName);
  return model.release();
}

}  // namespace KVZantor_931
