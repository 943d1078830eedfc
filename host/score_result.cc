/*
 * Defines both interfaces' virtual destructors out of line, in one place.
 */
#include "host/score_result.h"

namespace KVZantor_931 {

ScoreResult::~ScoreResult() = default;
ScoreClsResult::~ScoreClsResult() = default;

}  // namespace KVZantor_931
