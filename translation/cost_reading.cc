// The misclassification-cost extension: cost elements of the first
// Extension that holds any, each a (row category, column category, cost)
// triple, turned into the cost table the model builds its matrix from.
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "translation/rule_set_translator.h"

namespace KVZantor_931 {

namespace {

// The text of a child element: the value of its first child node; null
// when it has none.
const XMLCh* ChildText(const DOMElement* element) {
  const DOMNode* first = element->getFirstChild();
  return first == nullptr ? nullptr : first->getNodeValue();
}

DOMNodeList* NonEmpty(DOMNodeList* list) {
  return list != nullptr && list->getLength() > 0 ? list : nullptr;
}

}  // namespace

DOMNodeList* RuleSetTranslator::FindMisclassificationCosts(DOMElement* root) {
  if (root == nullptr) return nullptr;
  DOMNodeList* extensions = FindElements(root, PMMLModelTags::XML_ELE_EXTENSION);
  if (extensions == nullptr) return nullptr;
  const int count = static_cast<int>(extensions->getLength());
  for (int i = 0; i < count; ++i) {
    const DOMElement* extension = static_cast<const DOMElement*>(extensions->item(i));
    // The older tag counts only where the current one is absent.
    if (DOMNodeList* costs = NonEmpty(
            FindElements(extension, PMMLModelTags::XML_ELE_MISCLASSIFICATIONCOST))) {
      return costs;
    }
    if (DOMNodeList* costs = NonEmpty(
            FindElements(extension, PMMLModelTags::XML_ELE_MISCLASSIFICATIONCOST_OLD))) {
      return costs;
    }
  }
  return nullptr;
}

void RuleSetTranslator::ParseMisclassificationCosts(DOMNodeList* costs, CostTable& table) {
  if (costs == nullptr) return;

  // Triples grouped by row text, each group in document order, so that the
  // table is built in one pass over the target's categories.
  std::unordered_map<std::string, std::vector<std::pair<std::string, double>>> byRow;
  const int count = static_cast<int>(costs->getLength());
  for (int i = 0; i < count; ++i) {
    const DOMElement* cost = static_cast<const DOMElement*>(costs->item(i));
    const DOMElement* row = GetFirstChildElt(cost);
    const DOMElement* column = row == nullptr ? nullptr : GetNextSiblingElt(row);
    const DOMElement* value = column == nullptr ? nullptr : GetNextSiblingElt(column);
    if (value == nullptr || ChildText(value) == nullptr) {
      ThrowZTException(kErrIncompleteCostElement, ToString(cost->getNodeName()));
    }
    std::string rowText =
        ParseCostValue(ChildText(row), GetAttribute(row, PMMLModelTags::XML_ATT_COST_TYPE));
    std::string columnText =
        ParseCostValue(ChildText(column), GetAttribute(column, PMMLModelTags::XML_ATT_COST_TYPE));
    const double amount = VerifyDouble(ChildText(value));
    byRow[rowText].emplace_back(std::move(columnText), amount);
  }

  if (m_targetVariable == nullptr || !m_targetVariable->HasValueLabels()) return;
  for (const ScoreDictVar::ValueLabel& label : m_targetVariable->GetValueLabels()) {
    if (label.GetValue() == nullptr) continue;
    const std::string category = label.GetValue()->GetString();
    auto group = byRow.find(category);
    if (group == byRow.end()) continue;
    std::map<std::string, double> inner;
    for (const auto& entry : group->second) inner.emplace(entry.first, entry.second);  // first wins
    if (!inner.empty()) table.emplace(category, std::move(inner));
  }
}

std::string RuleSetTranslator::ParseCostValue(const XMLCh* text, const XMLCh* costType) {
  if (IsEqual(costType, "A")) {
    if (m_targetVariable == nullptr) {
      ThrowZTException(kErrNoTargetVariable, ToString(costType), PMMLModelTags::XML_ATT_COST_TYPE);
    }
    if (m_targetVariable->GetStorageKind() != ScoreDictVar::kStringStorage) {
      ThrowZTException(260253, ToString(costType), PMMLModelTags::XML_ATT_COST_TYPE,
                       m_targetVariable->GetName());
    }
    return text == nullptr ? std::string() : Transcode(text);
  }
  if (IsEqual(costType, "D")) {
    std::ostringstream out;
    out << VerifyDouble(text);
    return out.str();
  }
  if (IsEqual(costType, "J")) return std::to_string(VerifyInt(text));
  ThrowZTException(260152, ToString(costType), PMMLModelTags::XML_ATT_COST_TYPE);
}

}  // namespace KVZantor_931
