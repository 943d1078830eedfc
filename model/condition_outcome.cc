// The outcome of compiled conditions and records.
#include "model/condition_outcome.h"

namespace KVZantor_931 {

int ConditionCodeOf(const RuleSetModel::ST_Condition& condition, bool validIndex, bool isString) {
  // Constants are tested before the index, so a condition that is always true or false keeps its
  // outcome even without a predictor.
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
      // Missing is marked differently by kind: kMissingStringCode for strings, the system-missing
      // number otherwise. The string flag is settled here so that evaluation needs no further test
      // of it.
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
  // The flag array is read only for a valid index; the && guards against reading outside it.
  const int code = ConditionCodeOf(condition, valid, valid && values.isString[index] != 0);
  // This return must precede the read of values.values[index]: an invalid index always ends in a
  // constant code, so only a valid one gets past this line.
  if (IsConstantCode(code)) return ConditionCodeOutcome(code, 0.0, 0.0, nullptr, nullptr, 0.0);
  const double* listed = condition.values.data();
  return ConditionCodeOutcome(code, values.values[index], condition.value, listed,
                              listed + condition.values.size(), values.sysmis);
}

namespace {

// One template serves rules and compounds because both records use the same member names. It
// recurses once per nesting level of compounds.
template <class Record>
bool Walk(const Record& record, const CaseValues& values) {
  // Zero means no constant; 1 is true and any other value false, and the members are then not
  // looked at.
  if (record.constResult != 0) return record.constResult == 1;
  const std::size_t compounds = record.compConditions.size();
  const std::size_t indexes = record.predictorIndexes.size();
  return FoldMemberOutcomes(
      record.boolOperator, compounds + record.conditions.size(), [&](std::size_t i) {
        // Members are numbered through both lists, compounds first. With 2 compounds and 3
        // conditions, i = 3 is conditions[1]. A compound answers 1 or 0, never -1, so it always
        // replaces the running outcome.
        if (i < compounds) return Walk(record.compConditions[i], values) ? 1 : 0;
        const std::size_t c = i - compounds;
        // A condition beyond the end of predictorIndexes gets index -1: a constant one still
        // answers, any other has no outcome and leaves the running outcome as it was.
        return ConditionOutcome(record.conditions[c],
                                c < indexes ? record.predictorIndexes[c] : -1, values);
      });
}

}  // namespace

bool RecordOutcome(const RuleSetModel::ST_Rule& rule, const CaseValues& values) {
  return Walk(rule, values);
}

bool RecordOutcome(const RuleSetModel::ST_COMP_Condition& compound, const CaseValues& values) {
  return Walk(compound, values);
}

}  // namespace KVZantor_931
