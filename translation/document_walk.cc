// The plan of one translation: the dictionaries, the RuleSetModel
// elements with their document-level checks, every RuleSet in document
// order, and last the misclassification-cost extension.
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "translation/rule_set_translator.h"

namespace KVZantor_931 {

namespace {

const char* const kParseRuleSetToModelName = "KVZantor_931::RuleSetTranslator::ParseRuleSetToModel";

int ListLength(const DOMNodeList* list) {
  return list == nullptr ? 0 : static_cast<int>(list->getLength());
}

}  // namespace

std::string RuleSetTranslator::DescribeOtherModel(DOMNodeList* schemas) {
  // The count covers the whole document, so a model of another kind (a
  // MiningModel around segments of rule sets, a TreeModel beside one)
  // adds its own MiningSchema: that element says what went wrong.
  const int numberOfSchemas = ListLength(schemas);
  for (int i = 0; i < numberOfSchemas; ++i) {
    const DOMNode* schema = schemas->item(i);
    const DOMNode* parent = schema->getParentNode();
    if (parent == nullptr || parent->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    const DOMElement* model = static_cast<const DOMElement*>(parent);
    if (IsEqual(GetElementName(model), PMMLModelTags::XML_ELE_RULESETMODEL)) continue;
    const std::string kind = ToString(GetElementName(model));
    std::string place = kind;
    const long line = ElementLines::GetLine(model);
    if (line > 0) place += ", line " + std::to_string(line);
    return place + ": a " + kind + " is not read (only " + PMMLModelTags::XML_ELE_RULESETMODEL +
           " elements are); its " + PMMLModelTags::XML_ELE_MININGSCHEMA +
           " is counted all the same";
  }
  return std::string();
}

bool RuleSetTranslator::ParseDataDictionary(DOMDocument* document, RuleSetModel* model) {
  DOMElement* root = document->getDocumentElement();
  DOMElement* element = GetChildByTagForced(root, PMMLModelTags::XML_ELE_DATADICTIONARY);
  ScoreDictionary* dictionary = ParseDictionary(element, true);
  m_dataDictionary = dictionary;
  if (dictionary == nullptr) return false;
  // The model owns the dictionary from here on; the translator borrows it.
  model->SetScoreDictionary(dictionary);
  return true;
}

bool RuleSetTranslator::ParseTransformationDictionary(DOMDocument* document, RuleSetModel* model) {
  DOMElement* root = document->getDocumentElement();
  DOMElement* element = GetChildByTag(root, PMMLModelTags::XML_ELE_TRANSFORMATION);
  // The derived fields of the models' LocalTransformations join those of
  // the transformation dictionary: one set of names for the document.
  std::vector<const DOMElement*> locals;
  DOMNodeList* models = FindModelElements(document, PMMLModelTags::XML_ELE_RULESETMODEL);
  for (int i = 0; i < ListLength(models); ++i) {
    const auto* ruleSetModel = static_cast<const DOMElement*>(models->item(i));
    if (const DOMElement* local = GetChildByTag(ruleSetModel, "LocalTransformations")) {
      locals.push_back(local);
    }
  }
  if (element == nullptr && locals.empty()) return true;
  std::unique_ptr<TransformationDictionary> transformations(
      element != nullptr ? HandleTransformationDictionary(element, model->GetDictionary())
                         : new TransformationDictionary(model->GetDictionary()));
  if (transformations == nullptr) return true;
  for (const DOMElement* local : locals) HandleLocalTransformations(local, *transformations);
  transformations->SetDerivedFields(DerivedFields::Read(*this, element, locals,
                                                        model->GetDictionary(), *transformations));
  m_derivedDictionary = transformations.get();
  model->SetTransformationScoreDictionary(transformations.release());
  model->GetTransformationDictionary()->SetUpDerivedCaseRecord();
  return true;
}

const ScoreDictVar* RuleSetTranslator::FindFieldVar(const std::string& name) const {
  const ScoreDictVar* var = m_dataDictionary != nullptr ? m_dataDictionary->GetVariable(name) : nullptr;
  if (var == nullptr && m_derivedDictionary != nullptr) var = m_derivedDictionary->GetVariable(name);
  return var;
}

bool RuleSetTranslator::ParseRuleSetModels(DOMDocument* document, RuleSetModel* model) {
  DOMNodeList* models = FindModelElements(document, PMMLModelTags::XML_ELE_RULESETMODEL);
  const int numberOfModels = ListLength(models);
  if (numberOfModels < 1) return false;
  model->SetNumberOfModels(numberOfModels);

  DOMNodeList* schemas = FindModelElements(document, PMMLModelTags::XML_ELE_MININGSCHEMA);
  if (ListLength(schemas) != numberOfModels) {
    ZTException e(gErrorFormater);
    e.PutErrorMessage(260115, PMMLModelTags::XML_ELE_MININGSCHEMA,
                      PMMLModelTags::XML_ELE_RULESETMODEL);
    e.SetLocation(DescribeOtherModel(schemas));
    throw e;
  }

  if (!ParseMiningSchema(models, model)) return false;

  // Only the first model element decides the model type and scorability.
  const DOMElement* first = static_cast<const DOMElement*>(models->item(0));
  if (IsEqual(GetAttribute(first, PMMLModelTags::XML_ATT_MODELALGO),
              PMMLModelTags::XML_ATT_DL_ALGNAME)) {
    model->SetModelType(ScoreModel::kDecisionListModel);
  }
  const XMLCh* scorableText = GetAttribute(first, PMMLModelTags::XML_ATT_RM_IS_SCORABLE);
  std::string scorable = scorableText == nullptr ? std::string() : Transcode(scorableText);
  for (char& c : scorable) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scorable == "false") {
    ThrowZTException(260281, PMMLModelTags::XML_ATT_RM_IS_SCORABLE, PMMLModelTags::XML_ELE_PMML);
  }

  bool result = true;
  DOMNodeList* ruleSets = FindModelElements(document, PMMLModelTags::XML_ELE_RULESET);
  const int numberOfRuleSets = ListLength(ruleSets);
  AppendUndeclaredCategories(ruleSets, model);
  for (int i = 0; i < numberOfRuleSets; ++i) {
    result = ParseRuleSetToModel(i, static_cast<DOMElement*>(ruleSets->item(i)), model);
    if (!result) break;
  }

  // Read also after a failed rule set, so that its errors are reported.
  ParseMisclassificationCostExtension(document, model);
  // The derived fields the rules read are computed before them.
  if (result) model->SetUpDerivedFields();
  return result;
}

void RuleSetTranslator::AppendUndeclaredCategories(DOMNodeList* ruleSets, RuleSetModel* model) {
  // Scores repeat from rule to rule: each distinct text is looked at once.
  // The views point into the document, which outlives the call.
  std::unordered_set<std::u16string_view> seen;
  const auto append = [&](const XMLCh* score) {
    if (!HasText(score) || !seen.insert(std::u16string_view(score)).second) return;
    model->AppendCategory(Transcode(score));
  };
  const int numberOfRuleSets = ListLength(ruleSets);
  // Depth first over the compound rules, so that the scores come in
  // document order: the next child to visit of each open container.
  std::vector<const DOMElement*> next;
  for (int i = 0; i < numberOfRuleSets; ++i) {
    const DOMElement* ruleSet = static_cast<const DOMElement*>(ruleSets->item(i));
    append(GetAttribute(ruleSet, PMMLModelTags::XML_ATT_RULESET_DEFAULTSCORE));
    next.push_back(GetFirstChildElt(ruleSet));
    while (!next.empty()) {
      const DOMElement* child = next.back();
      if (child == nullptr) {
        next.pop_back();
        continue;
      }
      next.back() = GetNextSiblingElt(child);
      const XMLCh* tag = GetElementName(child);
      if (IsEqual(tag, PMMLModelTags::XML_ELE_RULESET_RULE_SIMPLE)) {
        append(GetAttribute(child, PMMLModelTags::XML_ATT_SCORE));
      } else if (IsEqual(tag, PMMLModelTags::XML_ELE_RULESET_RULE_COMP)) {
        next.push_back(GetFirstChildElt(child));
      }
    }
  }
}

bool RuleSetTranslator::ParseRuleSetToModel(int model, DOMElement* ruleSet,
                                            RuleSetModel* ruleSetModel) {
  ScoringLog* log = ScoringLog::GetInstance();
  log->TraceText(1, "Enter:%s", kParseRuleSetToModelName);
  bool ok = false;
  try {
    ParseRuleSetAttributes(model, ruleSet, ruleSetModel);
    ParseRuleSelectionMethods(model, ruleSet, ruleSetModel);
    ok = ParseRules(model, ruleSet, ruleSetModel);
  } catch (ZTException& e) {
    // The rules tell their own place; the rule set's errors get this one.
    if (e.GetLocation().empty()) {
      std::string place =
          std::string(PMMLModelTags::XML_ELE_RULESET) + " " + std::to_string(model + 1);
      const long line = ElementLines::GetLine(ruleSet);
      if (line > 0) place += ", line " + std::to_string(line);
      e.SetLocation(place);
    }
    throw;
  }
  log->TraceText(1, "Exit:%s", kParseRuleSetToModelName);
  return ok;
}

bool RuleSetTranslator::ParseMisclassificationCostExtension(DOMDocument* document,
                                                            RuleSetModel* model) {
  DOMElement* root = document->getDocumentElement();
  if (model->GetModelType() == ScoreModel::kDecisionListModel) return false;
  DOMNodeList* costs = FindMisclassificationCosts(root);
  if (costs == nullptr) return false;
  CostTable table;
  ParseMisclassificationCosts(costs, table);
  model->SetMisclassificationCost(table);
  return true;
}

}  // namespace KVZantor_931
