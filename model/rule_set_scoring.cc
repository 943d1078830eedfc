// RuleSetModel: case scoring. The one-time alignment with the case layout,
// the conversion of a case into one double per predictor, and the
// evaluation of the compiled rules through the engine (rule_set_engine.h).
//
// Value scale of a case: a numeric predictor carries its number, or the
// system-missing value when the case has no value or the variable declares
// the value missing; a string predictor carries its encoder's code of the
// text (unknown texts -2, declared missing texts -1) and -1.0 when the case
// has no value. A string predictor whose variable has no encoder cannot be
// coded and is always treated as missing (-1.0).
//
// Until a case record answers ready, the variables have no case positions:
// such a case is scored with every predictor missing, and the alignment is
// tried again with the next case.
//
// Per case the loop reads one value per predictor and the engine's tables;
// it allocates nothing apart from the copies of the fired rule identifiers
// that go into the result.
#include <algorithm>
#include <cstddef>

#include "host/transformation_dictionary.h"
#include "model/case_value.h"
#include "model/condition_outcome.h"
#include "model/rule_set_engine.h"
#include "model/rule_set_model.h"

namespace KVZantor_931 {

namespace {

constexpr long kNullCaseRecordCode = 90029;

}  // namespace

KVScore::KVStatus RuleSetModel::GetScore(const ScoreCaseRecord* caseRecord, ScoreResult*& result,
                                         bool flag) {
  KVScore::KVStatus status;
  if (caseRecord == nullptr) {
    status = KVScore::KVStatus(kNullCaseRecordCode, false);
  } else {
    if (m_engine == nullptr) PrepareScoring();
    SetUpDictVarIndex(caseRecord);
    ProcessScoreCase(caseRecord, flag);
    SetUpScoreResult(result);
    status = ScoreAllRuleSetModels(caseRecord, result);
  }
  if (status.IsError()) {
    ScoringLog::GetInstance()->TraceText(1, "KVStatus error code is :%ld", status.GetErrorCode());
  }
  return status;
}

void RuleSetModel::PrepareScoring() {
  for (int m = 0; m < m_numberOfModels; ++m) {
    const auto slot = static_cast<std::size_t>(m);
    const ST_RuleSet* ruleSet = slot < m_ruleSets.size() ? m_ruleSets[slot] : nullptr;
    if (slot < m_numOfRules.size()) {
      m_numOfRules[slot] = ruleSet != nullptr ? static_cast<int>(ruleSet->rules.size()) : 0;
    }
  }
  m_numOfPredictors = static_cast<int>(m_predictorVars.size());

  RuleSetEngine::Input input;
  const auto models = static_cast<std::size_t>(m_numberOfModels > 0 ? m_numberOfModels : 0);
  for (std::size_t m = 0; m < models; ++m) {
    input.ruleSets.push_back(m < m_ruleSets.size() ? m_ruleSets[m] : nullptr);
    // SetRuleSelectionMethodToUse may hand over a shorter list; the models
    // beyond it keep the sized default, firstHit.
    input.methods.push_back(m < m_ruleSelectionMethodUsed.size() ? m_ruleSelectionMethodUsed[m]
                                                                 : firstHit);
  }
  input.defaultPositions = m_defaultScoreIndexes;
  input.defaultConfidences = m_defaultConfidences;
  for (std::size_t i = 0; i < m_predictorVars.size(); ++i) {
    const ScoreDictVar* var = m_predictorVars[i];
    RuleSetEngine::PredictorInput predictor;
    predictor.isString = i < m_isStringPredictor.size() && m_isStringPredictor[i];
    if (var != nullptr && !predictor.isString) predictor.missingNumbers = var->GetMissingNumbers();
    const ValueEncoder* encoder = var != nullptr ? var->GetValueEncoder() : nullptr;
    if (predictor.isString && encoder != nullptr) predictor.codeCount = encoder->GetCodeCount();
    input.predictors.push_back(std::move(predictor));
  }
  input.costMatrix = m_costMatrix;
  input.categories = m_numOfCategories;
  input.decisionList = m_modelType == ScoreModel::kDecisionListModel;
  RuleSetEngine::Options options;
  options.useTables = m_useTables;
  options.tableBudget = m_tableBudget;
  options.modelBudget = m_modelBudget;
  options.denseBudget = m_denseBudget;
  options.checkpointEvery = m_checkpointEvery;
  m_engine = RuleSetEngine::Build(input, options);
  if (m_engineScratch == nullptr) m_engineScratch.reset(new RuleSetEngineScratch());
  if (m_derived != nullptr) {
    // The codes of the string fields the expressions read, as texts: the
    // rules may have added codes since the plan was made.
    TransformationDictionary* transformations = GetTransformationDictionary();
    DerivedFields* fields = transformations != nullptr ? transformations->GetDerivedFields() : nullptr;
    for (DerivedPredictors::Source& source : m_derived->sources) {
      const ValueEncoder* encoder = source.isString ? source.var->GetValueEncoder() : nullptr;
      if (encoder == nullptr) continue;
      source.texts = encoder->GetTextsByCode();
      if (fields != nullptr) fields->BindCodes(source.input, source.texts);
    }
    m_derived->ChooseEvaluation();
    if (m_derivedScratch == nullptr) m_derivedScratch.reset(new DerivedScratch());
  }
}

void RuleSetModel::SetEvaluationOptions(bool useTables, std::size_t tableBudget,
                                        std::size_t modelBudget) {
  m_useTables = useTables;
  m_tableBudget = tableBudget;
  m_modelBudget = modelBudget;
}

void RuleSetModel::SetSparseTables(std::size_t denseBudget, std::size_t checkpointEvery) {
  m_denseBudget = denseBudget;
  m_checkpointEvery = checkpointEvery;
}

void RuleSetModel::SizeScoringScratch(bool aligned) {
  m_sysmisValue = NumericValue::GetSysmisValue();
  const auto categories = static_cast<std::size_t>(m_numOfCategories > 0 ? m_numOfCategories : 0);
  m_categoryWeights.assign(categories, 0.0);
  m_categoryTotals.assign(categories, 0.0);
  m_predictorValues.assign(m_predictorVars.size(), m_sysmisValue);

  m_predictorSlots.assign(m_predictorVars.size(), ST_PredictorSlot());
  for (std::size_t i = 0; i < m_predictorVars.size(); ++i) {
    ST_PredictorSlot& predictor = m_predictorSlots[i];
    const ScoreDictVar* var = m_predictorVars[i];
    predictor.var = var;
    predictor.isString = i < m_isStringPredictor.size() && m_isStringPredictor[i];
    predictor.encoder = (predictor.isString && var != nullptr) ? var->GetValueEncoder() : nullptr;
    predictor.position = (aligned && var != nullptr) ? var->GetPosition() : -1;
    if (predictor.isString) m_predictorValues[i] = kMissingStringCode;
  }
  m_isScratchSized = true;
}

void RuleSetModel::SetUpDictVarIndex(const ScoreCaseRecord* caseRecord) {
  if (m_isDictVarIndexSet) return;
  const ScoreDictionary* dictionary = GetDictionary();
  if (caseRecord == nullptr || !caseRecord->IsReady() || dictionary == nullptr) {
    // Not aligned yet: the scratch lists still get their sizes so that the
    // case can be scored with every predictor missing.
    if (!m_isScratchSized) SizeScoringScratch(false);
    return;
  }
  for (ScoreDictVar* var : dictionary->GetVariables()) {
    if (var != nullptr) var->SetPosition(caseRecord->GetFieldIndex(var->GetName()));
  }
  SizeScoringScratch(true);
  m_isDictVarIndexSet = true;
}

void RuleSetModel::ProcessScoreCase(const ScoreCaseRecord* caseRecord, bool& /*flag*/) {
  // Predictors registered after the layout was fixed would read past the
  // scratch lists; size them again (positions are kept from the variables).
  if (m_predictorSlots.size() != m_predictorVars.size()) {
    PrepareScoring();
    SizeScoringScratch(m_isDictVarIndexSet);
  }

  const double sysmis = m_sysmisValue;
  double* values = m_predictorValues.data();
  const std::size_t count = m_predictorSlots.size();
  const bool aligned = m_isDictVarIndexSet && caseRecord != nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const ST_PredictorSlot& predictor = m_predictorSlots[i];
    if (!aligned) {
      values[i] = predictor.isString ? kMissingStringCode : sysmis;
      continue;
    }
    values[i] = ReadCaseValue(*caseRecord, predictor.position, predictor.var, predictor.encoder,
                              predictor.isString, sysmis);
  }
  if (m_derived != nullptr) m_derived->Apply(values, *m_derivedScratch);
}

KVScore::KVStatus RuleSetModel::ScoreAllRuleSetModels(const ScoreCaseRecord* /*caseRecord*/,
                                                      ScoreResult*& result) {
  KVScore::KVStatus status;
  int position = -1;
  double value = 0.0;
  double total = 0.0;
  m_firedRules.clear();
  m_engine->ScoreCase(m_predictorValues.data(), *m_engineScratch, position, value, total,
                      m_firedRules);
  if (m_scoreResult != nullptr) {
    for (const std::uint32_t rule : m_firedRules) {
      m_scoreResult->SetRuleIDFire(m_engine->GetRuleId(rule));
    }
  }
  FillRuleSetScoreResult(position, value, total, result);
  return status;
}

}  // namespace KVZantor_931
