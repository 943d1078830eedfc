// RuleSetModel: case scoring. The one-time alignment with the case layout,
// the conversion of a case into one double per predictor, the evaluation of
// the compiled conditions and the rule selection of one model.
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
// Per case the loop reads one value per predictor and the compiled
// records; it allocates nothing apart from the copies of the fired rule
// identifiers that go into the result.
#include <algorithm>
#include <cstddef>

#include "model/rule_set_model.h"

namespace KVZantor_931 {

namespace {

constexpr long kNullCaseRecordCode = 90029;
constexpr double kMissingStringCode = -1.0;

}  // namespace

KVScore::KVStatus RuleSetModel::GetScore(const ScoreCaseRecord* caseRecord, ScoreResult*& result,
                                         bool flag) {
  KVScore::KVStatus status;
  if (caseRecord == nullptr) {
    status = KVScore::KVStatus(kNullCaseRecordCode, false);
  } else {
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

void RuleSetModel::SizeScoringScratch(bool aligned) {
  for (int m = 0; m < m_numberOfModels; ++m) {
    const auto slot = static_cast<std::size_t>(m);
    const ST_RuleSet* ruleSet = slot < m_ruleSets.size() ? m_ruleSets[slot] : nullptr;
    if (slot < m_numOfRules.size()) {
      m_numOfRules[slot] = ruleSet != nullptr ? static_cast<int>(ruleSet->rules.size()) : 0;
    }
  }
  m_numOfPredictors = static_cast<int>(m_predictorVars.size());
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
  if (m_predictorSlots.size() != m_predictorVars.size()) SizeScoringScratch(m_isDictVarIndexSet);

  const double sysmis = m_sysmisValue;
  double* values = m_predictorValues.data();
  const std::size_t count = m_predictorSlots.size();
  const bool aligned = m_isDictVarIndexSet && caseRecord != nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const ST_PredictorSlot& predictor = m_predictorSlots[i];
    const ScoreValue* value =
        (aligned && predictor.position >= 0) ? caseRecord->GetValue(predictor.position) : nullptr;
    if (predictor.isString) {
      if (value == nullptr || predictor.encoder == nullptr) {
        values[i] = kMissingStringCode;
      } else if (value->GetKind() == ScoreValue::kStringValue) {
        values[i] = static_cast<double>(
            predictor.encoder->Encode(static_cast<const StringValue*>(value)->GetText()));
      } else {
        values[i] = static_cast<double>(predictor.encoder->Encode(*value));
      }
      continue;
    }
    if (value == nullptr || predictor.var == nullptr) {
      values[i] = sysmis;
    } else if (value->GetKind() == ScoreValue::kStringValue) {
      // Text in a numeric field: missing when declared so, else its number
      // (the system-missing value for a text).
      values[i] = predictor.var->IsMissingValue(*value) ? sysmis : value->GetDouble();
    } else {
      const double number = value->GetDouble();
      values[i] = predictor.var->IsMissingNumber(number) ? sysmis : number;
    }
  }
}

int RuleSetModel::ConditionOutcome(const ST_Condition& condition, int predictorIndex) const {
  if (condition.isTrue) return 1;
  if (condition.isFalse) return 0;
  const auto index = static_cast<std::size_t>(predictorIndex);
  if (predictorIndex < 0 || index >= m_predictorValues.size()) return -1;
  const double x = m_predictorValues[index];
  const double sysmis = m_sysmisValue;
  if (condition.isSimple) {
    const double v = condition.value;
    switch (condition.simpleOperator) {
      case SimplePredicate::kEqual:
        return x == v ? 1 : 0;
      case SimplePredicate::kNotEqual:
        return x == v ? 0 : 1;
      case SimplePredicate::kLessThan:
        return (x < v && x != sysmis) ? 1 : 0;
      case SimplePredicate::kLessOrEqual:
        return (x <= v && x != sysmis) ? 1 : 0;
      case SimplePredicate::kGreaterThan:
        return x > v ? 1 : 0;
      case SimplePredicate::kGreaterOrEqual:
        return x >= v ? 1 : 0;
      case SimplePredicate::kIsMissing:
        if (m_predictorSlots[index].isString) return x == kMissingStringCode ? 1 : 0;
        return x == sysmis ? 1 : 0;
      case SimplePredicate::kIsNotMissing:
        if (m_predictorSlots[index].isString) return x == kMissingStringCode ? 0 : 1;
        return x == sysmis ? 0 : 1;
      default:
        return -1;
    }
  }
  if (condition.isSet) {
    if (condition.setOperator != SetPredicate::kIsIn &&
        condition.setOperator != SetPredicate::kIsNotIn) {
      return -1;
    }
    bool found = false;
    for (const double listed : condition.values) {
      if (x == listed) {
        found = true;
        break;
      }
    }
    return (condition.setOperator == SetPredicate::kIsIn) == found ? 1 : 0;
  }
  return -1;
}

// Members are taken compound records first, then conditions, each list in
// order. The running outcome is replaced by each member's outcome (a member
// without one keeps it); and stops at the first false, or at the first true,
// xor counts the true members and answers their parity.
template <class Record>
bool RuleSetModel::EvaluateRecord(const Record& record) const {
  if (record.constResult != 0) return record.constResult == 1;
  const int op = record.boolOperator;
  bool running = false;
  bool parity = false;
  for (const ST_COMP_Condition& compound : record.compConditions) {
    running = EvaluateRecord(compound);
    if (op == ScorePredicate::kXor) {
      if (running) parity = !parity;
    } else if (op == ScorePredicate::kAnd) {
      if (!running) return false;
    } else if (op == ScorePredicate::kOr) {
      if (running) return true;
    }
  }
  const std::size_t count = record.conditions.size();
  const std::size_t indexes = record.predictorIndexes.size();
  for (std::size_t i = 0; i < count; ++i) {
    const int outcome =
        ConditionOutcome(record.conditions[i], i < indexes ? record.predictorIndexes[i] : -1);
    if (outcome >= 0) running = outcome == 1;
    if (op == ScorePredicate::kXor) {
      if (running) parity = !parity;
    } else if (op == ScorePredicate::kAnd) {
      if (!running) return false;
    } else if (op == ScorePredicate::kOr) {
      if (running) return true;
    }
  }
  return op == ScorePredicate::kXor ? parity : running;
}

bool RuleSetModel::IsFiredRule(const ST_Rule& rule) { return EvaluateRecord(rule); }

bool RuleSetModel::IsCompoundPredFiredRule(const ST_COMP_Condition& compound) {
  return EvaluateRecord(compound);
}

void RuleSetModel::ScoreOneRuleSetModel(int model, int& position, double& value,
                                        ScoreResult*& /*result*/) {
  const auto slot = static_cast<std::size_t>(model);
  if (model < 0 || model >= m_numberOfModels) return;
  const ST_RuleSet* ruleSet = slot < m_ruleSets.size() ? m_ruleSets[slot] : nullptr;

  // A model without a compiled rule set answers its defaults, like a model
  // none of whose rules fired.
  int fired = 0;
  if (ruleSet != nullptr) {
    // SetRuleSelectionMethodToUse may hand over a shorter list; the models
    // beyond it keep the sized default, firstHit.
    const RuleSetMethod method =
        slot < m_ruleSelectionMethodUsed.size() ? m_ruleSelectionMethodUsed[slot] : firstHit;
    std::fill(m_categoryWeights.begin(), m_categoryWeights.end(), 0.0);
    double best = 0.0;
    int bestPosition = 0;
    const std::size_t ruleCount =
        std::min(static_cast<std::size_t>(std::max(m_numOfRules[slot], 0)), ruleSet->rules.size());
    const std::size_t categories = m_categoryWeights.size();
    for (std::size_t k = 0; k < ruleCount; ++k) {
      const ST_Rule& rule = ruleSet->rules[k];
      if (!EvaluateRecord(rule)) continue;
      ++fired;
      if (m_scoreResult != nullptr) m_scoreResult->SetRuleIDFire(rule.ruleID);
      if (method == firstHit) {
        position = rule.category;
        value = rule.confidence;
        break;
      }
      if (method == weightedSum) {
        const auto category = static_cast<std::size_t>(rule.category);
        if (rule.category < 0 || category >= categories) continue;
        const double sum = (m_categoryWeights[category] += rule.weight);
        if (sum > best) {
          best = sum;
          bestPosition = rule.category;
        }
      } else if (method == weightedMax) {
        if (fired == 1 || rule.weight > best) {
          best = rule.weight;
          position = rule.category;
          value = rule.confidence;
        }
      }
    }
    if (fired > 0) {
      if (method == weightedSum) {
        position = bestPosition;
        const auto inList = [this](int p) {
          return p >= 0 && static_cast<std::size_t>(p) < m_categoryWeights.size();
        };
        if (!m_costMatrix.empty()) {
          value = inList(position) ? m_categoryWeights[static_cast<std::size_t>(position)] : 0.0;
          ComputeXMiscClassCost(m_categoryWeights, position, value);
        }
        value = inList(position) ? m_categoryWeights[static_cast<std::size_t>(position)] / fired
                                 : 0.0;
      }
      return;
    }
  }
  position = m_defaultScoreIndexes[slot];
  value = m_defaultConfidences[slot];
}

}  // namespace KVZantor_931
