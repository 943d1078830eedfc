#include "frontend/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace ruleset_frontend {

namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                   1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
constexpr std::uint64_t k15Digits = 100000000000000;  // the least 15-digit integer

// The text of a number of at most 15 significant digits from 0.001 up to
// 10,000, the range of most confidences, without the general algorithm:
// null for any other value, which the caller then writes in full.
//
// Why it is the shortest text: `value` times 10^p, rounded, is a 15-digit
// integer D. When D / 10^p (both exact doubles, the division rounded
// correctly, as reading the decimal rounds it) gives `value` back, the
// decimal D x 10^-p reads back to `value`. Two 15-digit decimals of this
// magnitude lie further apart than the values that read back to one
// double, so D is the only one, and every shorter decimal that reads back
// is D without trailing zeros. In this range the fixed form is never
// longer than the scientific one, and to_chars takes fixed on a tie.
char* WriteShortDecimal(char* out, double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-3 && magnitude < 1e4)) return nullptr;
  // 10^exponent <= magnitude < 10^(exponent + 1), up to the rounding of
  // the bounds (the check below decides).
  constexpr double kUpperBounds[] = {1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3};
  int exponent = -3;
  while (exponent < 3 && magnitude >= kUpperBounds[exponent + 3]) ++exponent;
  const int p = 14 - exponent;  // 11 to 17
  const double scaled = std::nearbyint(magnitude * kPowersOfTen[p]);
  if (scaled / kPowersOfTen[p] != magnitude) return nullptr;
  auto digits = static_cast<std::uint64_t>(scaled);
  if (digits < k15Digits || digits >= 10 * k15Digits) return nullptr;
  int count = 15;
  while (digits % 10 == 0) {
    digits /= 10;
    --count;
  }
  char text[15];
  for (int i = count - 1; i >= 0; --i) {
    text[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  char* p_out = out;
  if (value < 0) *p_out++ = '-';
  if (exponent < 0) {
    *p_out++ = '0';
    *p_out++ = '.';
    for (int i = exponent + 1; i < 0; ++i) *p_out++ = '0';
    for (int i = 0; i < count; ++i) *p_out++ = text[i];
    return p_out;
  }
  const int whole = exponent + 1;  // digits before the point
  for (int i = 0; i < whole; ++i) *p_out++ = i < count ? text[i] : '0';
  if (count > whole) {
    *p_out++ = '.';
    for (int i = whole; i < count; ++i) *p_out++ = text[i];
  }
  return p_out;
}

}  // namespace

char* WriteShortestDouble(char* out, double value) {
  if (char* end = WriteShortDecimal(out, value)) return end;
  return std::to_chars(out, out + kShortestDoubleBytes, value).ptr;
}

void AppendShortestDouble(std::string& out, double value) {
  char buffer[kShortestDoubleBytes];
  out.append(buffer, WriteShortestDouble(buffer, value));
}

}  // namespace ruleset_frontend
