// The value of one predictor in one case record, on the model's value
// scale. The one definition used by GetScore and the batch entry.
#ifndef RULESET_CASE_VALUE_H_
#define RULESET_CASE_VALUE_H_

#include "host/case_record.h"
#include "host/dict_var.h"
#include "model/condition_outcome.h"

namespace KVZantor_931 {

// A string predictor: its encoder's code of the text, -1.0 when the case
// has no value or the variable has no encoder. A numeric predictor: the
// number, or the system-missing value when the case has none or the
// variable declares it missing; a text in a numeric field counts as its
// number (the system-missing value) unless declared missing.
inline double ReadCaseValue(const ScoreCaseRecord& record, int position, const ScoreDictVar* var,
                            const ValueEncoder* encoder, bool isString, double sysmis) {
  const ScoreCaseRecord::SlotKind kind = record.GetSlotKind(position);
  if (isString) {
    if (kind == ScoreCaseRecord::kEmptySlot || encoder == nullptr) return kMissingStringCode;
    // The value object is fetched only on the rare path (a number in a
    // string field).
    if (kind == ScoreCaseRecord::kTextSlot) {
      return static_cast<double>(encoder->Encode(record.GetSlotText(position)));
    }
    return static_cast<double>(encoder->Encode(*record.GetValue(position)));
  }
  if (kind == ScoreCaseRecord::kEmptySlot || var == nullptr) return sysmis;
  if (kind == ScoreCaseRecord::kTextSlot) {
    const ScoreValue* value = record.GetValue(position);
    return var->IsMissingValue(*value) ? sysmis : value->GetDouble();
  }
  const double number = record.GetSlotNumber(position);
  const bool missing =
      number == sysmis || (var->HasMissingNumbers() && var->IsMissingNumber(number));
  return missing ? sysmis : number;
}

}  // namespace KVZantor_931

#endif  // RULESET_CASE_VALUE_H_
