// RuleSetTranslator: construction and the frame of one ParseFromTree call.
// The reading steps live in document_walk.cc, mining_schema.cc,
// rule_set_attributes.cc, rule_reading.cc, cost_reading.cc and the split
// variable files.
#include "translation/rule_set_translator.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "translation/element_index.h"
#include "translation/node_list.h"

namespace KVZantor_931 {

namespace {

const char* const kParseFromTreeName = "KVZantor_931::RuleSetTranslator::ParseFromTree";

// True when `node` and its ancestors up to `below` (excluded) are PMML
// elements and none of them is an Extension.
bool InPmmlTree(const DOMNode* node, const DOMNode* below) {
  for (; node != nullptr && node != below; node = node->getParentNode()) {
    if (node->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    const XMLCh* name = BaseTranslator::GetElementName(static_cast<const DOMElement*>(node));
    if (name == nullptr || BaseTranslator::IsEqual(name, PMMLModelTags::XML_ELE_EXTENSION)) {
      return false;
    }
  }
  return true;
}

}  // namespace

RuleSetTranslator::RuleSetTranslator() : PMMLTranslator(std::string()) {}

RuleSetTranslator::~RuleSetTranslator() = default;

void RuleSetTranslator::ForgetDocument() {
  m_elementIndex.reset();
  m_keptLists.clear();
  m_splitFieldVars.clear();
  m_distributionParent = nullptr;
  m_distributionSum = 0.0;
}

DOMNodeList* RuleSetTranslator::FindElements(const DOMDocument* document, const char* tag) {
  if (m_elementIndex != nullptr && tag != nullptr) {
    if (DOMNodeList* list = m_elementIndex->Find(document, tag)) return list;
  }
  return GetElementsByTagName(document, tag);
}

DOMNodeList* RuleSetTranslator::FindModelElements(const DOMDocument* document, const char* tag) {
  return KeepPmmlTree(FindElements(document, tag), document);
}

DOMNodeList* RuleSetTranslator::FindModelElements(const DOMElement* element, const char* tag) {
  return KeepPmmlTree(FindElements(element, tag), element);
}

DOMNodeList* RuleSetTranslator::KeepPmmlTree(DOMNodeList* found, const DOMNode* below) {
  if (found == nullptr) return nullptr;
  std::vector<DOMNode*> kept;
  const XMLSize_t length = found->getLength();
  for (XMLSize_t i = 0; i < length; ++i) {
    DOMNode* node = found->item(i);
    if (InPmmlTree(node, below)) kept.push_back(node);
  }
  if (kept.size() == length) return found;  // the common case: nothing left out
  m_keptLists.push_back(std::make_unique<NodeList>(std::move(kept)));
  return m_keptLists.back().get();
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
  m_derivedDictionary = nullptr;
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
