// RuleSetModel: target set-up and compilation of rule predicates into the
// flat condition records that scoring evaluates.
//
// Constant members of a compound. A true member of an or compound makes the
// compound always true and a false member of an and compound makes it
// always false. A member that cannot change the outcome (true under and,
// false under or) is kept as a constant condition of its own value: the
// evaluator treats it like any other member, so an and compound of only
// true members is true, an or compound of only false members is false, and
// a compound with other members has the outcome of those members. Under
// xor, surrogate and any other operator a constant member is likewise kept
// as a constant condition and takes part in the evaluation with its value.
#include "model/rule_set_model.h"

#include <memory>
#include <utility>

#include "model/rule_set_engine.h"

namespace KVZantor_931 {

namespace {

RuleSetModel::ST_Condition ConstantCondition(bool value) {
  RuleSetModel::ST_Condition condition;
  condition.isTrue = value ? 1 : 0;
  condition.isFalse = value ? 0 : 1;
  condition.value = NumericValue::GetSysmisValue();
  return condition;
}

RuleSetModel::ST_Condition SimpleCondition(const SimplePredicate& predicate) {
  RuleSetModel::ST_Condition condition;
  condition.isSimple = 1;
  condition.value = predicate.GetPredValueByDouble();
  condition.simpleOperator = static_cast<int>(predicate.GetPredicateOperator());
  return condition;
}

RuleSetModel::ST_Condition SetCondition(const SetPredicate& predicate) {
  RuleSetModel::ST_Condition condition;
  condition.isSet = 1;
  condition.values = predicate.GetArrayData();
  condition.setOperator = static_cast<int>(predicate.GetPredicateOperator());
  condition.value = NumericValue::GetSysmisValue();
  return condition;
}

// Appends one condition and its predictor index to a rule or compound
// record; the two lists stay in step.
template <class Record>
void AppendCondition(Record& record, RuleSetModel::ST_Condition condition, int predictorIndex) {
  record.conditions.push_back(std::move(condition));
  record.predictorIndexes.push_back(predictorIndex);
}

}  // namespace

bool RuleSetModel::SetUp() {
  m_engine.reset();
  // A repeated call rebuilds the categories from the current target.
  m_categoryValues.clear();
  m_categoryIndexes.clear();
  m_appendedCategories.clear();
  m_appendedPositions.clear();
  m_numOfCategories = 0;
  m_numOfDeclaredCategories = 0;
  m_isStringTarget = false;
  m_targetEncoder = nullptr;
  m_targetVar = BaseModel::GetTargetVar();
  if (m_targetVar == nullptr) return false;
  if (m_targetVar->GetStorageKind() == ScoreDictVar::kStringStorage) {
    m_isStringTarget = true;
    m_targetEncoder = m_targetVar->GetValueEncoder();
  }
  const bool numericLookup = !m_isStringTarget || m_targetEncoder == nullptr;
  for (const ScoreDictVar::ValueLabel& label : m_targetVar->GetValueLabels()) {
    ScoreValue* value = label.GetValue();
    if (value == nullptr) continue;
    // The position is the value's index in m_categoryValues, so that every
    // position handed out names an existing category.
    const int position = static_cast<int>(m_categoryValues.size());
    m_categoryValues.push_back(value);
    if (numericLookup) m_categoryIndexes.emplace(value->GetDouble(), position);
  }
  m_numOfCategories = static_cast<int>(m_categoryValues.size());
  m_numOfDeclaredCategories = m_numOfCategories;
  return true;
}

bool RuleSetModel::AppendCategory(const std::string& score) {
  int position = 0;
  if (score.empty() || FindCategoryPosition(score, position)) return false;
  position = static_cast<int>(m_categoryValues.size());
  double number = 0.0;
  std::unique_ptr<ScoreValue> value;
  if (m_targetVar != nullptr && !m_isStringTarget && NumericValue::TryParse(score, number)) {
    value = std::make_unique<NumericValue>(number);
    m_categoryIndexes.emplace(number, position);
  } else {
    value = std::make_unique<StringValue>(score);
    m_appendedPositions.emplace(score, position);
  }
  m_categoryValues.push_back(value.get());
  m_appendedCategories.push_back(std::move(value));
  m_numOfCategories = static_cast<int>(m_categoryValues.size());
  ScoringLog::GetInstance()->TraceText(1, "Category appended to the target's values:%s",
                                       score.c_str());
  return true;
}

bool RuleSetModel::FindCategoryPosition(const std::string& score, int& position) const {
  if (m_isStringTarget && m_targetEncoder != nullptr) {
    const int code = m_targetEncoder->Encode(score);
    if (code >= 0 && code < m_numOfDeclaredCategories) {
      position = code;
      return true;
    }
  } else if (m_targetVar != nullptr) {
    const double number = NumericValue(score).GetDouble();
    const auto found = m_categoryIndexes.find(number);
    if (found != m_categoryIndexes.end()) {
      position = found->second;
      return true;
    }
  }
  const auto appended = m_appendedPositions.find(score);
  if (appended == m_appendedPositions.end()) return false;
  position = appended->second;
  return true;
}

RuleSetModel::ST_RuleSet* RuleSetModel::CompiledRuleSet(int model) {
  const auto slot = static_cast<std::size_t>(model);
  if (m_ruleSets.size() <= slot) m_ruleSets.resize(slot + 1, nullptr);
  if (m_ruleSets[slot] == nullptr) m_ruleSets[slot] = new ST_RuleSet();
  return m_ruleSets[slot];
}

int RuleSetModel::AddGuard(int model, ScorePredicate* predicate, int parent) {
  if (model < 0 || predicate == nullptr) return -1;
  ST_RuleSet* ruleSet = CompiledRuleSet(model);
  // The predicate as the one member of an and: the same record it is as a
  // member of the and that a nested rule's condition is.
  CompoundPredicate alone(ScorePredicate::kAnd, {predicate});
  ST_Guard guard;
  guard.parent = parent;
  if (!FillComPredToComp(&alone, ruleSet, guard.condition)) return -1;
  ruleSet->guards.push_back(std::move(guard));
  return static_cast<int>(ruleSet->guards.size()) - 1;
}

bool RuleSetModel::AddPredicateToRule(int model, SimpleRule* rule, ScorePredicate* predicate,
                                      int guard) {
  if (model < 0 || rule == nullptr || predicate == nullptr) return false;
  ST_RuleSet* ruleSet = CompiledRuleSet(model);

  ST_Rule compiled;
  compiled.ruleID = rule->GetRuleID();
  compiled.boolOperator = ScorePredicate::kAnd;
  compiled.guard = guard;

  bool ok = false;
  switch (predicate->GetPredType()) {
    case ScorePredicate::kCompound: {
      ST_COMP_Condition compound;
      ok = FillComPredToComp(static_cast<CompoundPredicate*>(predicate), ruleSet, compound);
      compiled.compConditions.push_back(std::move(compound));
      break;
    }
    case ScorePredicate::kSimple:
      ok = FillSimPredToRule(static_cast<SimplePredicate*>(predicate), ruleSet, compiled);
      break;
    case ScorePredicate::kSet:
      ok = FillSetPredToRule(static_cast<SetPredicate*>(predicate), ruleSet, compiled);
      break;
    case ScorePredicate::kTrue:
      compiled.constResult = 1;
      ok = true;
      break;
    case ScorePredicate::kFalse:
      compiled.constResult = 2;
      ok = true;
      break;
    default:
      ok = false;
      break;
  }

  if (ok) {
    int position = 0;
    if (!FindCategoryPosition(rule->GetScoreValue(), position)) position = 0;
    compiled.category = position;
    compiled.confidence = rule->GetRuleConfidence();
    compiled.weight = rule->GetRuleWeight();
    ruleSet->rules.push_back(std::move(compiled));
  }
  delete predicate;
  return ok;
}

bool RuleSetModel::RegisterPredictor(const ScorePredicate* predicate, int& index) {
  const ScoreSplitVar* split = predicate->GetSplit();
  const ScoreDictVar* var = split != nullptr ? split->GetSplitVar() : nullptr;
  // A condition must read some field; one without a variable is refused.
  if (var == nullptr) return false;
  const bool isNew = IsNewPredVar(var);
  index = GetRulePredVar(isNew, var);
  if (isNew) {
    SetVarRole(var, ScoreModel::kPredictorRole);
    m_isStringPredictor.push_back(var->GetStorageKind() == ScoreDictVar::kStringStorage);
    m_predictorVars.push_back(var);
    m_predictorIndexByVar.emplace(var, index);
  }
  return true;
}

bool RuleSetModel::FillSimPredToRule(SimplePredicate* predicate, ST_RuleSet* ruleSet,
                                     ST_Rule& rule) {
  if (predicate == nullptr || ruleSet == nullptr) return false;
  int index = 0;
  if (!RegisterPredictor(predicate, index)) return false;
  AppendCondition(rule, SimpleCondition(*predicate), index);
  return true;
}

bool RuleSetModel::FillSetPredToRule(SetPredicate* predicate, ST_RuleSet* ruleSet,
                                     ST_Rule& rule) {
  if (predicate == nullptr || ruleSet == nullptr) return false;
  int index = 0;
  if (!RegisterPredictor(predicate, index)) return false;
  AppendCondition(rule, SetCondition(*predicate), index);
  return true;
}

bool RuleSetModel::FillSimPredToComp(SimplePredicate* predicate, ST_RuleSet* ruleSet,
                                     ST_COMP_Condition& target) {
  if (predicate == nullptr || ruleSet == nullptr) return false;
  int index = 0;
  if (!RegisterPredictor(predicate, index)) return false;
  AppendCondition(target, SimpleCondition(*predicate), index);
  return true;
}

bool RuleSetModel::FillSetPredToComp(SetPredicate* predicate, ST_RuleSet* ruleSet,
                                     ST_COMP_Condition& target) {
  if (predicate == nullptr || ruleSet == nullptr) return false;
  int index = 0;
  if (!RegisterPredictor(predicate, index)) return false;
  AppendCondition(target, SetCondition(*predicate), index);
  return true;
}

bool RuleSetModel::FillTruePredToComp(TruePredicate* predicate, ST_RuleSet* ruleSet,
                                      ST_COMP_Condition& target) {
  if (predicate == nullptr || ruleSet == nullptr) return false;
  if (target.boolOperator == ScorePredicate::kOr) {
    target.constResult = 1;
    return true;
  }
  AppendCondition(target, ConstantCondition(true), kNoPredictorIndex);
  return true;
}

bool RuleSetModel::FillFalsePredToComp(FalsePredicate* predicate, ST_RuleSet* ruleSet,
                                       ST_COMP_Condition& target) {
  if (predicate == nullptr || ruleSet == nullptr) return false;
  if (target.boolOperator == ScorePredicate::kAnd) {
    target.constResult = 2;
    return true;
  }
  AppendCondition(target, ConstantCondition(false), kNoPredictorIndex);
  return true;
}

bool RuleSetModel::FillComPredToComp(CompoundPredicate* predicate, ST_RuleSet* ruleSet,
                                     ST_COMP_Condition& target) {
  if (predicate == nullptr || ruleSet == nullptr) return false;
  target.boolOperator = predicate->GetBoolOperator();
  const std::vector<ScorePredicate*>& members = predicate->GetPredicates();
  const int count = predicate->GetCount();
  bool ok = true;
  for (int i = 0; ok && i < count && i < static_cast<int>(members.size()); ++i) {
    ScorePredicate* member = members[static_cast<std::size_t>(i)];
    // A missing member cannot be evaluated; the compound fails rather than
    // silently changing its meaning.
    if (member == nullptr) {
      ok = false;
      break;
    }
    switch (member->GetPredType()) {
      case ScorePredicate::kSimple:
        ok = FillSimPredToComp(static_cast<SimplePredicate*>(member), ruleSet, target);
        break;
      case ScorePredicate::kCompound: {
        ST_COMP_Condition nested;
        ok = FillComPredToComp(static_cast<CompoundPredicate*>(member), ruleSet, nested);
        target.compConditions.push_back(std::move(nested));
        break;
      }
      case ScorePredicate::kSet:
        ok = FillSetPredToComp(static_cast<SetPredicate*>(member), ruleSet, target);
        break;
      case ScorePredicate::kTrue:
        ok = FillTruePredToComp(static_cast<TruePredicate*>(member), ruleSet, target);
        break;
      case ScorePredicate::kFalse:
        ok = FillFalsePredToComp(static_cast<FalsePredicate*>(member), ruleSet, target);
        break;
      default:
        break;  // a member of any other type is passed over
    }
  }
  return ok;
}

bool RuleSetModel::IsNewPredVar(const ScoreDictVar* var) {
  return var != nullptr && m_predictorIndexByVar.find(var) == m_predictorIndexByVar.end();
}

// The index `var` has or is about to get. The map holds the first position
// of every registered variable, which is what a search from the front of
// m_predictorVars finds; a variable never registered gives the last index
// (0 when there is none).
int RuleSetModel::GetRulePredVar(bool isNew, const ScoreDictVar* var) {
  const int size = static_cast<int>(m_predictorVars.size());
  if (isNew) return size;
  const auto found = m_predictorIndexByVar.find(var);
  if (found != m_predictorIndexByVar.end()) return found->second;
  return size > 0 ? size - 1 : 0;
}

}  // namespace KVZantor_931
