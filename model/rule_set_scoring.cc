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

// Forms of a flat rule.
enum FlatRuleForm : int { kFlatRule = 0, kAlwaysRule = 1, kNeverRule = 2, kNestedRule = 3 };

// Codes of a flat condition: the operator with the condition's kind and the
// predictor's string flag folded in, so that evaluation is one switch.
enum FlatConditionCode : int {
  kCondEqual,
  kCondNotEqual,
  kCondLess,
  kCondLessOrEqual,
  kCondGreater,
  kCondGreaterOrEqual,
  kCondMissingNumber,
  kCondNotMissingNumber,
  kCondMissingString,
  kCondNotMissingString,
  kCondIsIn,
  kCondIsNotIn,
  kCondTrue,
  kCondFalse,
  kCondNoOutcome,
};

// 1 true, 0 false, -1 no outcome of its own; the same table as
// ConditionOutcome.
template <class FlatCondition>
inline int FlatOutcome(const FlatCondition& c, const double* x, double sysmis,
                       const double* setValues) {
  switch (c.code) {
    case kCondEqual:
      return x[c.predictor] == c.value;
    case kCondNotEqual:
      return !(x[c.predictor] == c.value);
    case kCondLess: {
      const double v = x[c.predictor];
      return v < c.value && v != sysmis;
    }
    case kCondLessOrEqual: {
      const double v = x[c.predictor];
      return v <= c.value && v != sysmis;
    }
    case kCondGreater:
      return x[c.predictor] > c.value;
    case kCondGreaterOrEqual:
      return x[c.predictor] >= c.value;
    case kCondMissingNumber:
      return x[c.predictor] == sysmis;
    case kCondNotMissingNumber:
      return x[c.predictor] != sysmis;
    case kCondMissingString:
      return x[c.predictor] == kMissingStringCode;
    case kCondNotMissingString:
      return x[c.predictor] != kMissingStringCode;
    case kCondIsIn: {
      const double v = x[c.predictor];
      for (int i = c.setBegin; i < c.setEnd; ++i) {
        if (v == setValues[i]) return 1;
      }
      return 0;
    }
    case kCondIsNotIn: {
      const double v = x[c.predictor];
      for (int i = c.setBegin; i < c.setEnd; ++i) {
        if (v == setValues[i]) return 0;
      }
      return 1;
    }
    case kCondTrue:
      return 1;
    case kCondFalse:
      return 0;
    default:
      return -1;
  }
}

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
  BuildEvaluationLayout();
  m_isScratchSized = true;
}

void RuleSetModel::AppendFlatConditions(const std::vector<ST_Condition>& conditions,
                                        const std::vector<int>& predictorIndexes) {
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    const ST_Condition& condition = conditions[i];
    const int index = i < predictorIndexes.size() ? predictorIndexes[i] : -1;
    ST_FlatCondition flat;
    flat.value = condition.value;
    flat.code = kCondNoOutcome;
    const bool validIndex = IsInList(index, m_predictorSlots.size());
    if (condition.isTrue) {
      flat.code = kCondTrue;
    } else if (condition.isFalse) {
      flat.code = kCondFalse;
    } else if (!validIndex) {
      flat.code = kCondNoOutcome;
    } else if (condition.isSimple) {
      flat.predictor = index;
      const bool isString = m_predictorSlots[static_cast<std::size_t>(index)].isString;
      switch (condition.simpleOperator) {
        case SimplePredicate::kEqual: flat.code = kCondEqual; break;
        case SimplePredicate::kNotEqual: flat.code = kCondNotEqual; break;
        case SimplePredicate::kLessThan: flat.code = kCondLess; break;
        case SimplePredicate::kLessOrEqual: flat.code = kCondLessOrEqual; break;
        case SimplePredicate::kGreaterThan: flat.code = kCondGreater; break;
        case SimplePredicate::kGreaterOrEqual: flat.code = kCondGreaterOrEqual; break;
        case SimplePredicate::kIsMissing:
          flat.code = isString ? kCondMissingString : kCondMissingNumber;
          break;
        case SimplePredicate::kIsNotMissing:
          flat.code = isString ? kCondNotMissingString : kCondNotMissingNumber;
          break;
        default: flat.code = kCondNoOutcome; break;
      }
    } else if (condition.isSet) {
      flat.predictor = index;
      flat.setBegin = static_cast<int>(m_flatSetValues.size());
      m_flatSetValues.insert(m_flatSetValues.end(), condition.values.begin(),
                             condition.values.end());
      flat.setEnd = static_cast<int>(m_flatSetValues.size());
      if (condition.setOperator == SetPredicate::kIsIn) flat.code = kCondIsIn;
      if (condition.setOperator == SetPredicate::kIsNotIn) flat.code = kCondIsNotIn;
    }
    m_flatConditions.push_back(flat);
  }
}

// A rule with one compound and nothing else has that compound's outcome
// under every combining operator, so the compound's members are laid out
// with the compound's operator.
void RuleSetModel::BuildEvaluationLayout() {
  m_flatRules.assign(static_cast<std::size_t>(m_numberOfModels > 0 ? m_numberOfModels : 0),
                     std::vector<ST_FlatRule>());
  m_flatConditions.clear();
  m_flatSetValues.clear();
  for (std::size_t m = 0; m < m_flatRules.size(); ++m) {
    const ST_RuleSet* ruleSet = m < m_ruleSets.size() ? m_ruleSets[m] : nullptr;
    if (ruleSet == nullptr) continue;
    std::vector<ST_FlatRule>& flatRules = m_flatRules[m];
    flatRules.reserve(ruleSet->rules.size());
    for (std::size_t k = 0; k < ruleSet->rules.size(); ++k) {
      const ST_Rule& rule = ruleSet->rules[k];
      ST_FlatRule flat;
      flat.ruleIndex = static_cast<int>(k);
      flat.category = rule.category;
      flat.weight = rule.weight;
      flat.confidence = rule.confidence;
      flat.begin = static_cast<int>(m_flatConditions.size());
      const ST_COMP_Condition* only =
          (rule.compConditions.size() == 1 && rule.conditions.empty()) ? &rule.compConditions[0]
                                                                       : nullptr;
      if (rule.constResult != 0) {
        flat.form = rule.constResult == 1 ? kAlwaysRule : kNeverRule;
      } else if (rule.compConditions.empty()) {
        flat.form = kFlatRule;
        flat.boolOperator = rule.boolOperator;
        AppendFlatConditions(rule.conditions, rule.predictorIndexes);
      } else if (only != nullptr && only->constResult != 0) {
        flat.form = only->constResult == 1 ? kAlwaysRule : kNeverRule;
      } else if (only != nullptr && only->compConditions.empty()) {
        flat.form = kFlatRule;
        flat.boolOperator = only->boolOperator;
        AppendFlatConditions(only->conditions, only->predictorIndexes);
      } else {
        flat.form = kNestedRule;
      }
      flat.end = static_cast<int>(m_flatConditions.size());
      flatRules.push_back(flat);
    }
  }
}

// Inline: called once per rule from ScoreOneRuleSetModel below, the only caller.
inline bool RuleSetModel::IsFlatRuleFired(const ST_FlatRule& rule,
                                          const ST_RuleSet& ruleSet) const {
  switch (rule.form) {
    case kAlwaysRule:
      return true;
    case kNeverRule:
      return false;
    case kNestedRule:
      return EvaluateRecord(ruleSet.rules[static_cast<std::size_t>(rule.ruleIndex)]);
    default:
      break;
  }
  const double* x = m_predictorValues.data();
  const double* sets = m_flatSetValues.data();
  const double sysmis = m_sysmisValue;
  const ST_FlatCondition* c = m_flatConditions.data() + rule.begin;
  const ST_FlatCondition* const end = m_flatConditions.data() + rule.end;
  bool running = false;
  switch (rule.boolOperator) {
    case ScorePredicate::kAnd:
      for (; c != end; ++c) {
        const int outcome = FlatOutcome(*c, x, sysmis, sets);
        if (outcome >= 0) running = outcome != 0;
        if (!running) return false;
      }
      return running;
    case ScorePredicate::kOr:
      for (; c != end; ++c) {
        const int outcome = FlatOutcome(*c, x, sysmis, sets);
        if (outcome >= 0) running = outcome != 0;
        if (running) return true;
      }
      return false;
    case ScorePredicate::kXor: {
      bool parity = false;
      for (; c != end; ++c) {
        const int outcome = FlatOutcome(*c, x, sysmis, sets);
        if (outcome >= 0) running = outcome != 0;
        if (running) parity = !parity;
      }
      return parity;
    }
    default:
      for (; c != end; ++c) {
        const int outcome = FlatOutcome(*c, x, sysmis, sets);
        if (outcome >= 0) running = outcome != 0;
      }
      return running;
  }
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
    // The slot is read inline; the value object is fetched only on the
    // rare paths (a number in a string field, a text in a numeric field).
    const int position = predictor.position;
    const ScoreCaseRecord::SlotKind kind =
        aligned ? caseRecord->GetSlotKind(position) : ScoreCaseRecord::kEmptySlot;
    if (predictor.isString) {
      if (kind == ScoreCaseRecord::kEmptySlot || predictor.encoder == nullptr) {
        values[i] = kMissingStringCode;
      } else if (kind == ScoreCaseRecord::kTextSlot) {
        values[i] =
            static_cast<double>(predictor.encoder->Encode(caseRecord->GetSlotText(position)));
      } else {
        values[i] = static_cast<double>(predictor.encoder->Encode(*caseRecord->GetValue(position)));
      }
      continue;
    }
    const ScoreDictVar* var = predictor.var;
    if (kind == ScoreCaseRecord::kEmptySlot || var == nullptr) {
      values[i] = sysmis;
    } else if (kind == ScoreCaseRecord::kTextSlot) {
      // Text in a numeric field: missing when declared so, else its number
      // (the system-missing value for a text).
      const ScoreValue* value = caseRecord->GetValue(position);
      values[i] = var->IsMissingValue(*value) ? sysmis : value->GetDouble();
    } else {
      const double number = caseRecord->GetSlotNumber(position);
      const bool missing =
          number == sysmis || (var->HasMissingNumbers() && var->IsMissingNumber(number));
      values[i] = missing ? sysmis : number;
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
  // Takes the member outcome now in `running`; true when it decides the
  // record (an and record at a false member, an or record at a true one).
  auto decides = [&]() {
    if (op == ScorePredicate::kXor) {
      if (running) parity = !parity;
      return false;
    }
    if (op == ScorePredicate::kAnd) return !running;
    if (op == ScorePredicate::kOr) return running;
    return false;
  };
  for (const ST_COMP_Condition& compound : record.compConditions) {
    running = EvaluateRecord(compound);
    if (decides()) return running;
  }
  const std::size_t count = record.conditions.size();
  const std::size_t indexes = record.predictorIndexes.size();
  for (std::size_t i = 0; i < count; ++i) {
    const int outcome =
        ConditionOutcome(record.conditions[i], i < indexes ? record.predictorIndexes[i] : -1);
    if (outcome >= 0) running = outcome == 1;
    if (decides()) return running;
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
    // The layout holds the rules compiled when the scratch was sized.
    const ST_FlatRule* flatRules = nullptr;
    std::size_t laidOut = 0;
    if (slot < m_flatRules.size()) {
      flatRules = m_flatRules[slot].data();
      laidOut = m_flatRules[slot].size();
    }
    const std::size_t ruleCount =
        std::min(static_cast<std::size_t>(std::max(m_numOfRules[slot], 0)), laidOut);
    const std::size_t categories = m_categoryWeights.size();
    for (std::size_t k = 0; k < ruleCount; ++k) {
      const ST_FlatRule& rule = flatRules[k];
      if (!IsFlatRuleFired(rule, *ruleSet)) continue;
      ++fired;
      if (m_scoreResult != nullptr) {
        m_scoreResult->SetRuleIDFire(
            ruleSet->rules[static_cast<std::size_t>(rule.ruleIndex)].ruleID);
      }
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
