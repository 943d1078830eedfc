// The scale of the case values the engine reads, in the batch entry as in
// GetScore: a numeric predictor's number, the system-missing value
// (NumericValue::GetSysmisValue) when it is missing, and a string
// predictor's encoder code (ValueEncoder). Front ends that fill value
// blocks for the batch entry take the missing values from here.
#ifndef RULESET_VALUE_SCALE_H_
#define RULESET_VALUE_SCALE_H_

#include "host/value_encoder.h"

namespace KVZantor_931 {

// The case value of a missing string: the encoder's code of a missing
// text.
constexpr double kMissingStringCode = ValueEncoder::kMissingCode;

}  // namespace KVZantor_931

#endif  // RULESET_VALUE_SCALE_H_
