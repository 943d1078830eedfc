#include "number_cell.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace ruleset_cli {

namespace {

// Plain decimals ("-12.345": an optional minus, digits, an optional point
// with digits after it) of at most 15 digits are an integer below 2^53
// divided by a power of ten up to 10^15, both exact doubles, so the one
// correctly rounded division gives what std::from_chars gives. False for
// any other text, which then takes the general parse.
bool ParsePlainDecimal(const char* begin, const char* end, double& value) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = begin;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t digits = 0;
  int count = 0;
  const char* const intStart = p;
  for (; p != end && *p >= '0' && *p <= '9'; ++p) {
    digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
    ++count;
  }
  if (p == intStart) return false;
  int fraction = 0;
  if (p != end && *p == '.') {
    ++p;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
      digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
      ++count;
      ++fraction;
    }
    if (fraction == 0) return false;
  }
  if (p != end || count > 15) return false;
  const double magnitude = static_cast<double>(digits) / kPowersOfTen[fraction];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

bool ParseNumberCell(std::string_view cell, double& value) {
  const char* begin = cell.data();
  const char* end = begin + cell.size();
  if (ParsePlainDecimal(begin, end, value)) return true;
  double parsed = 0.0;
  const std::from_chars_result result = std::from_chars(begin, end, parsed);
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

}  // namespace ruleset_cli
