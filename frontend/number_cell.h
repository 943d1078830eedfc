// The number rule of the input: a cell of a numeric field is a number only
// when the whole cell is one, in the locale-independent form of
// std::from_chars; a cell of a boolean field may also read true or false.
// Every front end reads text cells by this rule. Thread-safe: no shared
// state.
#ifndef FRONTEND_NUMBER_CELL_H_
#define FRONTEND_NUMBER_CELL_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ruleset_frontend {

namespace number_cell_detail {

// ParsePlainDecimalPrefix's rule; with kBounded false the text runs up to
// a byte that is neither a digit, a point nor a minus, and `end` is not
// looked at.
template <bool kBounded>
inline const char* ParsePlainDecimal(const char* begin, const char* end, double& value) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // One test of the end (when bounded) and one of the byte per digit; the
  // digit counts come from the pointers. More than 19 digits wrap
  // `digits`, but such a text is refused by its count.
  const char* p = begin;
  const bool negative = (!kBounded || p != end) && *p == '-';
  if (negative) ++p;
  std::uint64_t digits = 0;
  const char* const intStart = p;
  for (; !kBounded || p != end; ++p) {
    const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - 48u;
    if (digit > 9) break;
    digits = digits * 10 + digit;
  }
  std::ptrdiff_t count = p - intStart;
  if (count == 0) return nullptr;
  std::ptrdiff_t fraction = 0;
  if ((!kBounded || p != end) && *p == '.') {
    const char* const fractionStart = ++p;
    for (; !kBounded || p != end; ++p) {
      const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - 48u;
      if (digit > 9) break;
      digits = digits * 10 + digit;
    }
    fraction = p - fractionStart;
    if (fraction == 0) return nullptr;
    count += fraction;
  }
  if (count > 15) return nullptr;
  // Below 10^15: the signed conversion, which needs no test of the top bit.
  const double magnitude =
      static_cast<double>(static_cast<std::int64_t>(digits)) / kPowersOfTen[fraction];
  value = negative ? -magnitude : magnitude;
  return p;
}

}  // namespace number_cell_detail

// The plain decimal at the start of [begin, end): an optional minus,
// digits, an optional point with digits after it, at most 15 digits in
// all. Such a number is an integer below 2^53 divided by a power of ten up
// to 10^15, both exact doubles, so the one correctly rounded division gives
// what std::from_chars gives for the same text. Returns the byte after the
// number and sets `value`; null (value untouched) when the text does not
// start with that form. The caller decides whether the cell ends there.
inline const char* ParsePlainDecimalPrefix(const char* begin, const char* end, double& value) {
  return number_cell_detail::ParsePlainDecimal<true>(begin, end, value);
}

// The same for a text at `begin` that is followed, at its end, by a byte
// that is neither a digit, a point nor a minus (the LF after a row, say):
// the same result as ParsePlainDecimalPrefix up to that byte, without a
// test of the end at each byte.
inline const char* ParsePlainDecimalBeforeStop(const char* begin, double& value) {
  return number_cell_detail::ParsePlainDecimal<false>(begin, nullptr, value);
}

// Strict number of a whole cell: std::from_chars in its general format,
// independent of the locale, every byte consumed and the value finite.
// "nan", "inf", hex, " 1", "1 ", "+1", "1e400" and "12abc" are no numbers.
// Sets `value` and returns true for a number; leaves it alone otherwise.
bool ParseNumberCell(std::string_view cell, double& value);

// The value of a non-empty text cell of a numeric field: its number by
// ParseNumberCell or, when `isBoolean`, true (1) or false (0) in any
// letter case. Sets `value` and returns true for a value; leaves it alone
// otherwise.
bool ParseNumericFieldCell(std::string_view cell, bool isBoolean, double& value);

}  // namespace ruleset_frontend

#endif  // FRONTEND_NUMBER_CELL_H_
