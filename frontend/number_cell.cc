/*
 * Reads a text cell as a number, trying a cheap decimal parse before the general std::from_chars.
 */
#include "frontend/number_cell.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "host/score_value.h"

namespace ruleset_frontend {

bool ParseNumberCell(std::string_view cell, double& value) {
  const char* begin = cell.data();
  const char* end = begin + cell.size();
  double parsed = 0.0;
  // Most cells are plain decimals; any other text takes the general parse.
  const char* const stop = ParsePlainDecimalPrefix(begin, end, parsed);
  if (stop != nullptr && stop == end) {
    value = parsed;
    return true;
  }
  // Starts over from the first byte: for 1e5 the prefix parse stopped at the e, while this reads
  // 100000.
  const std::from_chars_result result = std::from_chars(begin, end, parsed);
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

bool ParseNumericFieldCell(std::string_view cell, bool isBoolean, double& value) {
  // The number is tried first, so 1 and 0 in a boolean field never reach TryParseBoolean.
  return ParseNumberCell(cell, value) ||
         (isBoolean && KVZantor_931::NumericValue::TryParseBoolean(cell, value));
}

}  // namespace ruleset_frontend
