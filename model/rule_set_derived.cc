// RuleSetModel: the derived fields the rules read, tied to the predictors.
#include <algorithm>

#include "host/transformation_dictionary.h"
#include "model/rule_set_engine.h"
#include "model/rule_set_model.h"

namespace KVZantor_931 {

void RuleSetModel::SetUpDerivedFields() {
  m_derived.reset();
  const TransformationDictionary* transformations = GetTransformationDictionary();
  const DerivedFields* fields =
      transformations != nullptr ? transformations->GetDerivedFields() : nullptr;
  if (fields == nullptr) return;

  auto plan = std::make_unique<DerivedPredictors>();
  plan->fields = fields;
  std::vector<int> wanted;
  for (std::size_t p = 0; p < m_predictorVars.size(); ++p) {
    const ScoreDictVar* var = m_predictorVars[p];
    if (var == nullptr) continue;
    const int input = fields->FindInput(var->GetName());
    const int position = fields->PositionOfInput(input);
    if (position < 0 || fields->GetFields()[static_cast<std::size_t>(position)].var != var) {
      continue;
    }
    wanted.push_back(input);
    DerivedPredictors::Target target;
    target.input = input;
    target.predictor = p;
    target.isString = var->IsStringStorage();
    target.encoder = target.isString ? var->GetValueEncoder() : nullptr;
    plan->targets.push_back(target);
  }
  if (wanted.empty()) return;
  plan->order = fields->ComputingOrder(wanted);

  // The data fields the needed expressions read, each a predictor.
  std::vector<int> inputs;
  for (const std::size_t position : plan->order) {
    for (const int input : fields->GetFields()[position].expression->GetInputsRead()) {
      if (static_cast<std::size_t>(input) < fields->GetDataFieldCount() &&
          std::find(inputs.begin(), inputs.end(), input) == inputs.end()) {
        inputs.push_back(input);
      }
    }
  }
  // The texts the rules compare the string derived fields with: a data
  // field's text can reach such a field as it is (a FieldRef, an if), so
  // the data field's coding must tell those texts apart too.
  std::vector<std::string> ruleTexts;
  for (const DerivedPredictors::Target& target : plan->targets) {
    if (target.encoder == nullptr) continue;
    for (std::string& text : target.encoder->GetTextsByCode()) {
      ruleTexts.push_back(std::move(text));
    }
  }
  const ScoreDictionary* dictionary = GetDictionary();
  for (const int input : inputs) {
    ScoreDictVar* var = dictionary->GetVariables()[static_cast<std::size_t>(input)];
    DerivedPredictors::Source source;
    source.input = input;
    source.var = var;
    source.isString = var->IsStringStorage();
    if (ValueEncoder* encoder = source.isString ? var->GetValueEncoder() : nullptr) {
      // The texts the expressions name get codes, so that an input equal
      // to one of them is told apart from an unknown text.
      for (const std::size_t position : plan->order) {
        for (const std::string& text : fields->GetFields()[position].expression->GetLiterals()) {
          encoder->EncodeOrAdd(text);
        }
      }
      for (const std::string& text : ruleTexts) encoder->EncodeOrAdd(text);
    }
    if (IsNewPredVar(var)) {
      const int index = GetRulePredVar(true, var);
      SetVarRole(var, ScoreModel::kPredictorRole);
      m_isStringPredictor.push_back(source.isString);
      m_predictorVars.push_back(var);
      m_predictorIndexByVar.emplace(var, index);
    }
    source.predictor = static_cast<std::size_t>(m_predictorIndexByVar.at(var));
    plan->sources.push_back(std::move(source));
  }
  m_derived = std::move(plan);
  m_engine.reset();
}

}  // namespace KVZantor_931
