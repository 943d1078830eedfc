// The per-rule path: the form each rule is evaluated in when it stays per
// rule (a record whose leaves read two or more predictors, the rules of a
// predictor over the memory budget, every rule without tables), and that
// evaluation.
#include <cstddef>

#include "model/engine/builder.h"

namespace KVZantor_931 {

namespace {

// Forms of a rule on the per-rule path.
enum RuleForm : int { kFlatRule = 0, kAlwaysRule = 1, kNeverRule = 2, kNestedRule = 3 };

}  // namespace

// The flat form when the members are plain conditions (directly or in the
// rule's one compound), else the record, walked per case.
void RuleSetEngine::Builder::AddRule(std::size_t m, std::size_t k) {
  RuleSetEngine& e = m_engine;
  const RuleSetModel::ST_Rule& compiled = e.m_models[m].ruleSet->rules[k];
  Rule rule;
  rule.model = static_cast<int>(m);
  rule.position = static_cast<int>(k);
  rule.category = compiled.category;
  rule.weight = compiled.weight;
  rule.confidence = compiled.confidence;
  // The rule owns the half-open range from begin to end of the shared m_conditions, so begin is
  // taken before AppendFlat runs and end after it. The always, never and nested forms append
  // nothing and keep an empty range.
  rule.begin = static_cast<int>(e.m_conditions.size());
  // Set only when a single compound is the whole rule; one plain condition beside it, or a second
  // compound, leaves this null and the rule can then end up nested.
  const RuleSetModel::ST_COMP_Condition* only =
      (compiled.compConditions.size() == 1 && compiled.conditions.empty())
          ? &compiled.compConditions[0]
          : nullptr;
  // A nonzero constant result settles the rule before its members are looked at: 1 fires for every
  // case, another nonzero value for none.
  if (compiled.constResult != 0) {
    rule.form = compiled.constResult == 1 ? kAlwaysRule : kNeverRule;
  } else if (compiled.compConditions.empty()) {
    rule.boolOperator = compiled.boolOperator;
    AppendFlat(compiled.conditions, compiled.predictorIndexes);
  } else if (only != nullptr && only->constResult != 0) {
    rule.form = only->constResult == 1 ? kAlwaysRule : kNeverRule;
  } else if (only != nullptr && only->compConditions.empty()) {
    rule.boolOperator = only->boolOperator;
    AppendFlat(only->conditions, only->predictorIndexes);
  } else {
    rule.form = kNestedRule;
  }
  rule.end = static_cast<int>(e.m_conditions.size());
  // These four lists grow together, so one global index reads the same rule in each. Scoring finds
  // rule k of a model at firstRule + k, so a model's rules have to be added consecutively in order
  // of k.
  e.m_rules.push_back(rule);
  e.m_ruleIds.push_back(compiled.ruleID);
  e.m_ruleWeights.push_back(rule.weight);
  e.m_ruleCategories.push_back(rule.category);
}

void RuleSetEngine::Builder::AppendFlat(const std::vector<RuleSetModel::ST_Condition>& list,
                                        const std::vector<int>& indexes) {
  RuleSetEngine& e = m_engine;
  const std::size_t predictorCount = e.m_predictors.size();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const RuleSetModel::ST_Condition& condition = list[i];
    // An index list shorter than the conditions gives -1, which counts as no valid predictor.
    const int index = i < indexes.size() ? indexes[i] : -1;
    const bool valid = index >= 0 && static_cast<std::size_t>(index) < predictorCount;
    FlatCondition flat;
    flat.value = condition.value;
    flat.code =
        ConditionCodeOf(condition, valid, valid && e.m_isString[static_cast<std::size_t>(index)]);
    // IsRuleFired reads x[f.predictor] before the code is looked at, so a constant code needs an
    // index that can be read, even when its own is -1.
    flat.predictor = IsConstantCode(flat.code) ? 0 : index;
    // With 5 values already stored and 3 in this condition, the set becomes the range 5 to 8, end
    // excluded.
    if (flat.code == kCondIsIn || flat.code == kCondIsNotIn) {
      flat.setBegin = static_cast<int>(e.m_setValues.size());
      e.m_setValues.insert(e.m_setValues.end(), condition.values.begin(), condition.values.end());
      flat.setEnd = static_cast<int>(e.m_setValues.size());
    }
    e.m_conditions.push_back(flat);
  }
}

bool RuleSetEngine::IsRuleFired(const Rule& rule, const double* x) const {
  switch (rule.form) {
    case kAlwaysRule: return true;
    case kNeverRule: return false;
    case kNestedRule: {
      const Model& model = m_models[static_cast<std::size_t>(rule.model)];
      return RecordOutcome(model.ruleSet->rules[static_cast<std::size_t>(rule.position)],
                           ValuesOf(x));
    }
    default: break;
  }
  const double* sets = m_setValues.data();
  const double sysmis = m_sysmis;
  const FlatCondition* const conditions = m_conditions.data() + rule.begin;
  // The fold counts members from 0, relative to rule.begin.
  return FoldMemberOutcomes(rule.boolOperator, static_cast<std::size_t>(rule.end - rule.begin),
                            [&](std::size_t i) {
                              const FlatCondition& f = conditions[i];
                              return ConditionCodeOutcome(f.code, x[f.predictor], f.value,
                                                          sets + f.setBegin, sets + f.setEnd,
                                                          sysmis);
                            });
}

}  // namespace KVZantor_931
