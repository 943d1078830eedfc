// The outcome of one compiled condition, and of a rule or compound record,
// against one case's values. This is the one definition of what a
// condition means: the evaluation tables are built with it, the per-rule
// path evaluates with it, and the record walk uses it.
//
// A condition is first reduced to a code (its operator with its kind and
// the predictor's string flag folded in); ConditionCodeOutcome then answers
// 1 true, 0 false, or -1 when the condition has no outcome of its own (an
// operator code outside the enumerations, or a predictor index that names
// no predictor). Comparisons are on doubles; any comparison with a value
// that is not a number is false, so notEqual is true on NaN.
#ifndef RULESET_CONDITION_OUTCOME_H_
#define RULESET_CONDITION_OUTCOME_H_

#include <cstddef>

#include "model/rule_set_model.h"
#include "model/value_scale.h"

namespace KVZantor_931 {

enum ConditionCode : int {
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

// Code of `condition` when it reads a predictor that exists (`validIndex`)
// and stores strings (`isString`).
int ConditionCodeOf(const RuleSetModel::ST_Condition& condition, bool validIndex, bool isString);

// True when the code never reads the case value.
inline bool IsConstantCode(int code) {
  return code == kCondTrue || code == kCondFalse || code == kCondNoOutcome;
}

// 1 true, 0 false, -1 no outcome. `value` is the comparison value and
// [setBegin, setEnd) the listed values of a set condition.
inline int ConditionCodeOutcome(int code, double x, double value, const double* setBegin,
                                const double* setEnd, double sysmis) {
  switch (code) {
    case kCondEqual: return x == value;
    case kCondNotEqual: return !(x == value);
    case kCondLess: return x < value && x != sysmis;
    case kCondLessOrEqual: return x <= value && x != sysmis;
    case kCondGreater: return x > value;
    case kCondGreaterOrEqual: return x >= value;
    case kCondMissingNumber: return x == sysmis;
    case kCondNotMissingNumber: return x != sysmis;
    case kCondMissingString: return x == kMissingStringCode;
    case kCondNotMissingString: return x != kMissingStringCode;
    case kCondIsIn:
      for (const double* v = setBegin; v != setEnd; ++v) {
        if (x == *v) return 1;
      }
      return 0;
    case kCondIsNotIn:
      for (const double* v = setBegin; v != setEnd; ++v) {
        if (x == *v) return 0;
      }
      return 1;
    case kCondTrue: return 1;
    case kCondFalse: return 0;
    default: return -1;
  }
}

// One case's values as the record walk reads them: one value per predictor
// index and the predictors' string flags.
struct CaseValues {
  const double* values = nullptr;
  const char* isString = nullptr;  // nonzero for a string predictor
  std::size_t count = 0;
  double sysmis = 0.0;
};

// Outcome of one condition read through predictor `predictorIndex`.
int ConditionOutcome(const RuleSetModel::ST_Condition& condition, int predictorIndex,
                     const CaseValues& values);

// The fold of a record's member outcomes under its operator, the one
// definition of it: `outcome(i)` answers member i's outcome (1, 0, or -1
// for none), i in [0, count), and is asked in order, only as far as the
// operator needs. The running outcome starts false and is replaced by each
// member's outcome (a member without one keeps it); and stops at the first
// false, or at the first true, xor answers the parity of the true running
// outcomes, any other operator the last running outcome. A record without
// members is false.
template <class Outcome>
inline bool FoldMemberOutcomes(int boolOperator, std::size_t count, const Outcome& outcome) {
  bool running = false;
  switch (boolOperator) {
    case ScorePredicate::kAnd:
      for (std::size_t i = 0; i < count; ++i) {
        const int o = outcome(i);
        if (o >= 0) running = o != 0;
        if (!running) return false;
      }
      return running;
    case ScorePredicate::kOr:
      for (std::size_t i = 0; i < count; ++i) {
        const int o = outcome(i);
        if (o >= 0) running = o != 0;
        if (running) return true;
      }
      return false;
    case ScorePredicate::kXor: {
      bool parity = false;
      for (std::size_t i = 0; i < count; ++i) {
        const int o = outcome(i);
        if (o >= 0) running = o != 0;
        if (running) parity = !parity;
      }
      return parity;
    }
    default:
      for (std::size_t i = 0; i < count; ++i) {
        const int o = outcome(i);
        if (o >= 0) running = o != 0;
      }
      return running;
  }
}

// Outcome of a rule or compound record: its constant when it has one, else
// FoldMemberOutcomes over the compound members first, then the conditions,
// each list in order.
bool RecordOutcome(const RuleSetModel::ST_Rule& rule, const CaseValues& values);
bool RecordOutcome(const RuleSetModel::ST_COMP_Condition& compound, const CaseValues& values);

}  // namespace KVZantor_931

#endif  // RULESET_CONDITION_OUTCOME_H_
