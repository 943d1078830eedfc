// The outcome of compiled conditions and records.
#include "model/condition_outcome.h"

namespace KVZantor_931 {

int ConditionCodeOf(const RuleSetModel::ST_Condition& condition, bool validIndex, bool isString) {
  if (condition.isTrue) return kCondTrue;
  if (condition.isFalse) return kCondFalse;
  if (!validIndex) return kCondNoOutcome;
  if (condition.isSimple) {
    switch (condition.simpleOperator) {
      case SimplePredicate::kEqual: return kCondEqual;
      case SimplePredicate::kNotEqual: return kCondNotEqual;
      case SimplePredicate::kLessThan: return kCondLess;
      case SimplePredicate::kLessOrEqual: return kCondLessOrEqual;
      case SimplePredicate::kGreaterThan: return kCondGreater;
      case SimplePredicate::kGreaterOrEqual: return kCondGreaterOrEqual;
      case SimplePredicate::kIsMissing: return isString ? kCondMissingString : kCondMissingNumber;
      case SimplePredicate::kIsNotMissing:
        return isString ? kCondNotMissingString : kCondNotMissingNumber;
      default: return kCondNoOutcome;
    }
  }
  if (condition.isSet) {
    if (condition.setOperator == SetPredicate::kIsIn) return kCondIsIn;
    if (condition.setOperator == SetPredicate::kIsNotIn) return kCondIsNotIn;
  }
  return kCondNoOutcome;
}

int ConditionOutcome(const RuleSetModel::ST_Condition& condition, int predictorIndex,
                     const CaseValues& values) {
  const auto index = static_cast<std::size_t>(predictorIndex);
  const bool valid = predictorIndex >= 0 && index < values.count;
  const int code = ConditionCodeOf(condition, valid, valid && values.isString[index] != 0);
  if (IsConstantCode(code)) return ConditionCodeOutcome(code, 0.0, 0.0, nullptr, nullptr, 0.0);
  const double* listed = condition.values.data();
  return ConditionCodeOutcome(code, values.values[index], condition.value, listed,
                              listed + condition.values.size(), values.sysmis);
}

namespace {

template <class Record>
bool Walk(const Record& record, const CaseValues& values) {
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
  for (const RuleSetModel::ST_COMP_Condition& compound : record.compConditions) {
    running = Walk(compound, values);
    if (decides()) return running;
  }
  const std::size_t count = record.conditions.size();
  const std::size_t indexes = record.predictorIndexes.size();
  for (std::size_t i = 0; i < count; ++i) {
    const int outcome =
        ConditionOutcome(record.conditions[i], i < indexes ? record.predictorIndexes[i] : -1, values);
    if (outcome >= 0) running = outcome == 1;
    if (decides()) return running;
  }
  return op == ScorePredicate::kXor ? parity : running;
}

}  // namespace

bool RecordOutcome(const RuleSetModel::ST_Rule& rule, const CaseValues& values) {
  return Walk(rule, values);
}

bool RecordOutcome(const RuleSetModel::ST_COMP_Condition& compound, const CaseValues& values) {
  return Walk(compound, values);
}

}  // namespace KVZantor_931
