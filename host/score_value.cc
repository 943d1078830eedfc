/*
 * Turns text into doubles and back for numbers and date-times, and clones and compares all three
 * kinds of value. The decimal and date-time parsers trim XML white space, must use up the whole
 * text and write their output only on success, so callers test the returned bool before reading
 * it. A date-time is a count of seconds; its date part goes through day numbers, with
 * DaysFromCivil and CivilFromDays as inverses. Equality also compares kinds, so a number and a
 * date-time holding the same double differ.
 */
#include "host/score_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace KVZantor_931 {

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view TrimXmlSpace(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsXmlSpace(text[begin])) ++begin;
  while (end > begin && IsXmlSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Reads exactly `count` decimal digits at `pos`.
bool ReadDigits(std::string_view text, size_t pos, size_t count, int& out) {
  // Indexing a string_view is unchecked, so the bound is tested before the loop.
  if (pos + count > text.size()) return false;
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long DaysFromCivil(int year, int month, int day) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the year's end. For 1970-01-01 the year becomes 1969, era 4, yoe 369 and doy 306, so doe is
  // 135080 and 4 * 146097 + 135080 - 719468 gives 0.
  year -= month <= 2 ? 1 : 0;
  // Subtracting 399 makes the truncating division round down for negative years: -1 gives era -1
  // and yoe 399.
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yoe = year - era * 400;
  const long long doy = (153LL * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Reverses DaysFromCivil: day 0 becomes 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10,
// which is 1 January. The last step adds back the year that January and February had given up, so
// 1969 becomes 1970.
void CivilFromDays(long long days, int& year, int& month, int& day) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// "YYYY-MM-DD" at the start of `text`.
bool ParseDate(std::string_view text, double& seconds) {
  int year, month, day;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  if (!ReadDigits(text, 0, 4, year) || !ReadDigits(text, 5, 2, month) ||
      !ReadDigits(text, 8, 2, day)) {
    return false;
  }
  // The order matters: month is checked before DaysInMonth uses it as an index. 2023-02-29 is
  // refused, 2024-02-29 passes.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  seconds = static_cast<double>(DaysFromCivil(year, month, day)) * 86400.0;
  return true;
}

// "hh:mm:ss" as seconds since midnight.
bool ParseTime(std::string_view text, double& seconds) {
  int hour, minute, second;
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  if (!ReadDigits(text, 0, 2, hour) || !ReadDigits(text, 3, 2, minute) ||
      !ReadDigits(text, 6, 2, second)) {
    return false;
  }
  // 24:00:00 and a leap second such as 23:59:60 are refused.
  if (hour > 23 || minute > 59 || second > 59) return false;
  seconds = hour * 3600.0 + minute * 60.0 + second;
  return true;
}

}  // namespace

ScoreValue::~ScoreValue() = default;

// ---------------------------------------------------------------- numbers

NumericValue::NumericValue(const std::string& text) : m_value(GetSysmisValue()) {
  double parsed;
  if (TryParse(text, parsed)) m_value = parsed;
}

ScoreValue* NumericValue::Clone() const { return new NumericValue(m_value); }

// The comparison is exact, and a NaN value is unequal even to itself.
bool NumericValue::operator==(const ScoreValue& other) const {
  return other.GetKind() == kNumericValue && other.GetDouble() == m_value;
}

std::string NumericValue::GetString() const { return Format(m_value); }

double NumericValue::GetSysmisValue() { return std::numeric_limits<double>::lowest(); }

double NumericValue::GetInfinity() { return std::numeric_limits<double>::infinity(); }

bool NumericValue::TryParseBoolean(std::string_view text, double& out) {
  const auto equalsIgnoringCase = [text](std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      // Folds only ASCII A to Z, whatever the locale, so word must be given in lower case. Nothing
      // is trimmed: " true" fails on length.
      const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
      if (c != word[i]) return false;
    }
    return true;
  };
  if (equalsIgnoringCase("true")) {
    out = 1.0;
    return true;
  }
  if (equalsIgnoringCase("false")) {
    out = 0.0;
    return true;
  }
  return false;
}

namespace {

enum class DecimalReading { kNumber, kOutOfRange, kNotANumber };

// Reads the whole text (XML white space around it allowed) as a decimal
// number into `out`.
DecimalReading ReadDecimal(std::string_view text, double& out) {
  text = TrimXmlSpace(text);
  if (text.empty()) return DecimalReading::kNotANumber;
  // A leading '+' is allowed in PMML numbers; from_chars takes only '-'.
  if (text[0] == '+') {
    text.remove_prefix(1);
    // A second sign is refused here, because from_chars would otherwise read "+-5" as -5.
    if (text.empty() || text[0] == '-' || text[0] == '+') return DecimalReading::kNotANumber;
  }
  const char* first = text.data();
  const char* last = text.data() + text.size();
  double value = 0.0;
  std::from_chars_result result = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars stops at the first character it cannot use, so "12abc" and "0x1F" end early and are
  // refused. Testing this before the range error makes "1e400x" not a number rather than out of
  // range.
  if (result.ptr != last) return DecimalReading::kNotANumber;
  if (result.ec == std::errc::result_out_of_range) return DecimalReading::kOutOfRange;
  // from_chars reads "inf" and "nan" without an error, so finiteness needs its own test.
  if (result.ec != std::errc() || !std::isfinite(value)) return DecimalReading::kNotANumber;
  out = value;
  return DecimalReading::kNumber;
}

}  // namespace

bool NumericValue::TryParse(std::string_view text, double& out) {
  return ReadDecimal(text, out) == DecimalReading::kNumber;
}

// Parses the text again to pick the message, so it is meaningful only for a text TryParse has
// refused; an accepted number would get the second message too.
const char* NumericValue::DescribeRefusal(std::string_view text) {
  double ignored = 0.0;
  return ReadDecimal(text, ignored) == DecimalReading::kOutOfRange
             ? "a decimal number out of the range of a double"
             : "not a finite decimal number";
}

std::string NumericValue::Format(double value) {
  // std::to_chars with a precision writes what printf("%.6g") writes in the
  // "C" locale, which is what a default-state ostream writes; it does not
  // depend on the global locale and takes no lock.
  char buffer[64];
  // Six digits can lose precision: 1234567 gives "1.23457e+06", so the text may not parse back to
  // the same value.
  std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  if (result.ec != std::errc()) return std::string();
  return std::string(buffer, result.ptr);
}

// ------------------------------------------------------------------ texts

ScoreValue* StringValue::Clone() const { return new StringValue(m_text); }

bool StringValue::operator==(const ScoreValue& other) const {
  return other.GetKind() == kStringValue &&
         static_cast<const StringValue&>(other).m_text == m_text;
}

double StringValue::GetDouble() const { return NumericValue::GetSysmisValue(); }

// ------------------------------------------------------------- date-times

ScoreValue* DateTimeValue::Clone() const { return new DateTimeValue(m_seconds); }

bool DateTimeValue::operator==(const ScoreValue& other) const {
  return other.GetKind() == kDateTimeValue && other.GetDouble() == m_seconds;
}

// Whole seconds are written in ISO form: "YYYY-MM-DD" at midnight,
// "YYYY-MM-DDThh:mm:ss" otherwise (a time of day parsed from "hh:mm:ss"
// therefore comes back on 1970-01-01). Fractional seconds, years outside
// 0000..9999 and non-finite numbers are written as the plain number.
std::string DateTimeValue::GetString() const {
  constexpr double kMinSeconds = -62167219200.0;  // 0000-01-01T00:00:00
  constexpr double kMaxSeconds = 253402300799.0;  // 9999-12-31T23:59:59
  // These tests come before the cast to long long, which is undefined for NaN or a number outside
  // that type's range.
  if (!std::isfinite(m_seconds) || m_seconds < kMinSeconds || m_seconds > kMaxSeconds ||
      std::floor(m_seconds) != m_seconds) {
    return NumericValue::Format(m_seconds);
  }
  const long long total = static_cast<long long>(m_seconds);
  long long days = total / 86400;
  long long secondOfDay = total % 86400;
  // Division truncates toward zero, so moments before 1970 can leave a negative remainder. For -1
  // second, day 0 and remainder -1 become day -1 and 86399, written as 1969-12-31T23:59:59.
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  int year, month, day;
  CivilFromDays(days, year, month, day);
  char buffer[32];
  if (secondOfDay == 0) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
  } else {
    const int hour = static_cast<int>(secondOfDay / 3600);
    const int minute = static_cast<int>(secondOfDay / 60 % 60);
    const int second = static_cast<int>(secondOfDay % 60);
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day,
                  hour, minute, second);
  }
  return buffer;
}

bool DateTimeValue::TryParse(std::string_view text, double& seconds) {
  text = TrimXmlSpace(text);
  double result = 0.0;
  // After trimming, the length picks the form: 10 for a date, 8 for a time, 19 for both.
  // "1970-01-02T00:00:01" gives 86400 + 1 = 86401.
  if (text.size() == 10) {
    if (!ParseDate(text, result)) return false;
  } else if (text.size() == 8) {
    if (!ParseTime(text, result)) return false;
  } else if (text.size() == 19 && text[10] == 'T') {
    double date, time;
    if (!ParseDate(text.substr(0, 10), date) || !ParseTime(text.substr(11), time)) return false;
    result = date + time;
  } else {
    return false;
  }
  seconds = result;
  return true;
}

}  // namespace KVZantor_931
