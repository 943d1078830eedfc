// RuleSetTranslator: construction and the frame of one ParseFromTree call.
// The reading steps live in document_walk.cc, mining_schema.cc,
// rule_set_attributes.cc, rule_reading.cc, cost_reading.cc and the split
// variable files.
#include "translation/rule_set_translator.h"

#include <memory>

#include "translation/element_index.h"

namespace KVZantor_931 {

namespace {
const char* const kParseFromTreeName = "KVZantor_931::RuleSetTranslator::ParseFromTree";
}  // namespace

RuleSetTranslator::RuleSetTranslator() : PMMLTranslator(std::string()) {}

RuleSetTranslator::~RuleSetTranslator() = default;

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
  m_distributionParent = nullptr;
  m_distributionSum = 0.0;

  // The model is released on every exception; a ZTException reaches the
  // caller as a copy of the caught one.
  std::unique_ptr<RuleSetModel> model;
  try {
    model = std::make_unique<RuleSetModel>();
    CreateTranscoder(encoding);
    // The tag searches of the reading steps are answered from one walk
    // over the document instead of one walk each.
    ElementIndex index(document, {PMMLModelTags::XML_ELE_RULESETMODEL,
                                  PMMLModelTags::XML_ELE_MININGSCHEMA,
                                  PMMLModelTags::XML_ELE_MININGFIELD,
                                  PMMLModelTags::XML_ELE_RULESET,
                                  PMMLModelTags::XML_ELE_RULESET_RULESELECMETHOD,
                                  PMMLModelTags::XML_ELE_EXTENSION,
                                  PMMLModelTags::XML_ELE_MISCLASSIFICATIONCOST,
                                  PMMLModelTags::XML_ELE_MISCLASSIFICATIONCOST_OLD});
    ScopedElementIndex indexScope(&index);
    ParseDataDictionary(document, model.get());
    ParseTransformationDictionary(document, model.get());
    if (!ParseRuleSetModels(document, model.get())) model.reset();
  } catch (const ZTException& e) {
    model.reset();
    throw ZTException(e);
  }

  log->TraceText(1, "Exit:%s", kParseFromTreeName);
  return model.release();
}

}  // namespace KVZantor_931
