// The mining schema of every RuleSetModel element: target and predictor
// names per model; the first model's target becomes the model's target.
#include <string>
#include <vector>

#include "translation/rule_set_translator.h"

namespace KVZantor_931 {

// Reads each model's fields in one pass and answers true only when the first model's fields were
// searched successfully; later models are still read when that search gave null. It has to run
// before the rules are read, because ParseSimpleRule copies m_targetName into every rule and
// ParseScoreDistribution picks the value type from m_targetVariable.
bool RuleSetTranslator::ParseMiningSchema(DOMNodeList* ruleSetModels, RuleSetModel* model) {
  if (ruleSetModels == nullptr) return false;
  const int numberOfModels = static_cast<int>(ruleSetModels->getLength());
  if (numberOfModels < 1) return false;

  bool result = false;
  for (int m = 0; m < numberOfModels; ++m) {
    const DOMElement* element = static_cast<const DOMElement*>(ruleSetModels->item(m));
    DOMNodeList* fields = FindModelElements(element, PMMLModelTags::XML_ELE_MININGFIELD);
    if (fields == nullptr) continue;

    std::string targetName;
    std::vector<std::string> predictors;
    const int numberOfFields = static_cast<int>(fields->getLength());
    for (int f = 0; f < numberOfFields; ++f) {
      const DOMElement* field = static_cast<const DOMElement*>(fields->item(f));
      const XMLCh* usage = GetAttribute(field, PMMLModelTags::XML_ATT_MININGFIELD_USAGETYPE);
      bool isPredictor = false;
      // A field without a usage type counts as active. Fields a (no usageType), b (active), c
      // (supplementary) and d (predicted) give the predictors a and b and the target d; c is
      // passed over.
      if (usage == nullptr || *usage == 0) {
        isPredictor = true;
      } else if (IsEqual(usage, PMMLModelTags::XML_ATT_MF_FUT_PREDICTED) ||
                 IsEqual(usage, PMMLModelTags::XML_ATT_MF_FUT_TARGET)) {
        // With several target fields the last one in document order wins, though each of them goes
        // through the check below.
        targetName = Transcode(GetAttributeForced(field, PMMLModelTags::XML_ATT_MININGFIELD_NAME));
        model->SetTargetVarNameForModel(m, targetName);
        // A continuous target cannot be classified. The data dictionary is
        // asked first; the transformation dictionary only when there is none.
        const ScoreDictionary* dictionary = model->GetDictionary();
        const ScoreDictVar* var = nullptr;
        if (dictionary != nullptr) {
          var = dictionary->GetVariable(targetName);
        } else if (model->GetTransformationDictionary() != nullptr) {
          var = model->GetTransformationDictionary()->GetVariable(targetName);
        }
        if (var != nullptr && var->GetMeasureLevel() == ScoreDictVar::kContinuous) {
          ThrowZTException(260299, targetName);
        }
      } else if (IsEqual(usage, PMMLModelTags::XML_ATT_MF_FUT_ACTIVE)) {
        isPredictor = true;
      }
      if (isPredictor) {
        predictors.push_back(
            Transcode(GetAttributeForced(field, PMMLModelTags::XML_ATT_MININGFIELD_NAME)));
      }
    }

    // Only model 0 sets the translator's own target; later models keep theirs in the RuleSetModel
    // under their index m.
    if (m == 0) {
      m_targetName = targetName;
      model->SetVarRole(m_targetName, ScoreModel::kTargetRole);
      // Stays null without a data dictionary, and ParseScoreDistribution then stores its values as
      // strings.
      m_targetVariable =
          m_dataDictionary == nullptr ? nullptr : m_dataDictionary->GetVariable(m_targetName);
      model->SetUp();
      result = true;
    }
    model->SetPredictorNameForModel(m, predictors);
  }
  return result;
}

}  // namespace KVZantor_931
