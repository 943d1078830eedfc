/*
 * Runs the built-in functions on values that are already evaluated, and finds them by name in the
 * constant table kFunctions. Arithmetic goes through OnNumbers, which turns the arguments into
 * doubles; comparisons and set membership go through Compare, booleans through Truth, and text
 * through ToText into thread-local buffers. A helper reports failure by returning false, and the
 * function that holds the ExprValue result turns that into an invalid value. Many functions index
 * their arguments without looking at the count, so the bounds in a function's table row must hold
 * before its call is made.
 */
#include "host/builtin_functions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "host/utf8.h"

namespace KVZantor_931 {

namespace {

using Args = const ExprValue*;

// A number result: false (invalid) when it is not finite.
bool Finite(double value, double& out) {
  // The value is stored even when it is refused, so a caller must go by the return value and not
  // by `out`.
  out = value;
  return std::isfinite(value);
}

// The numbers of all arguments, into `numbers` (room for `count`); false
// when one is no number.
bool Numbers(Args args, std::size_t count, double* numbers) {
  // Stops at the first argument that is no number; the entries from there on are then not filled
  // and must not be used.
  for (std::size_t i = 0; i < count; ++i) {
    if (!args[i].ToNumber(numbers[i])) return false;
  }
  return true;
}

// The arithmetic functions on numbers, each the one definition of its
// function: false when the result is invalid (outside the function's
// domain, or not finite). The aggregates may reorder `x`.
bool Plus(double* x, std::size_t, double& out) { return Finite(x[0] + x[1], out); }
bool Minus(double* x, std::size_t, double& out) { return Finite(x[0] - x[1], out); }
bool Times(double* x, std::size_t, double& out) { return Finite(x[0] * x[1], out); }
bool Divide(double* x, std::size_t, double& out) {
  // The zero test comes first and covers negative zero too. A tiny divisor can still overflow the
  // quotient to infinity, which Finite refuses.
  return x[1] != 0.0 && Finite(x[0] / x[1], out);
}
bool Pow(double* x, std::size_t, double& out) { return Finite(std::pow(x[0], x[1]), out); }
bool Threshold(double* x, std::size_t, double& out) {
  // Strictly greater: threshold(5, 5) is 0, threshold(5.1, 5) is 1.
  out = x[0] > x[1] ? 1.0 : 0.0;
  return true;
}
// min_element returns the end pointer for an empty range, so n must be at least 1; the table's
// minimum of one argument guarantees a value to read here and in Max.
bool Min(double* x, std::size_t n, double& out) { return Finite(*std::min_element(x, x + n), out); }
bool Max(double* x, std::size_t n, double& out) { return Finite(*std::max_element(x, x + n), out); }
bool Sum(double* x, std::size_t n, double& out) {
  double s = 0.0;
  // Only the final sum is checked. That is enough, because a running sum that has overflowed to
  // infinity never becomes finite again: 1e308 + 1e308 - 1e308 ends as invalid, although the exact
  // result would fit.
  for (std::size_t i = 0; i < n; ++i) s += x[i];
  return Finite(s, out);
}
bool Avg(double* x, std::size_t n, double& out) {
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) s += x[i];
  // Divides once at the end, so an overflow of the sum makes the average invalid too. The divisor
  // is not zero because the table asks for at least one argument.
  return Finite(s / static_cast<double>(n), out);
}
bool Product(double* x, std::size_t n, double& out) {
  // Starts from 1, the neutral factor. As with Sum, an overflow on the way stays visible at the
  // end: infinity times 0 is NaN, which Finite refuses as well.
  double s = 1.0;
  for (std::size_t i = 0; i < n; ++i) s *= x[i];
  return Finite(s, out);
}
// The middle value, or the mean of the two middle values of an even count.
bool Median(double* x, std::size_t n, double& out) {
  // Sorts the caller's array in place, which is allowed because OnNumbers passes a copy of the
  // arguments. For 4, 1, 3, 2 the order becomes 1, 2, 3, 4, half is 2, and the result is (2 + 3) /
  // 2 = 2.5; for 9, 1, 5 half is 1 and the result is 5.
  std::sort(x, x + n);
  const std::size_t half = n / 2;
  return Finite(n % 2 == 1 ? x[half] : (x[half - 1] + x[half]) / 2.0, out);
}
bool Log10(double* x, std::size_t, double& out) {
  // Zero is outside the domain, as its logarithm is minus infinity; the same holds for Ln.
  return x[0] > 0.0 && Finite(std::log10(x[0]), out);
}
bool Ln(double* x, std::size_t, double& out) { return x[0] > 0.0 && Finite(std::log(x[0]), out); }
bool Sqrt(double* x, std::size_t, double& out) {
  // Zero is allowed here, unlike for the logarithms: sqrt(0) is 0.
  return x[0] >= 0.0 && Finite(std::sqrt(x[0]), out);
}
bool Abs(double* x, std::size_t, double& out) { return Finite(std::fabs(x[0]), out); }
bool Exp(double* x, std::size_t, double& out) { return Finite(std::exp(x[0]), out); }
bool Floor(double* x, std::size_t, double& out) { return Finite(std::floor(x[0]), out); }
bool Ceil(double* x, std::size_t, double& out) { return Finite(std::ceil(x[0]), out); }
// Halves round up (towards positive infinity): round(2.5) is 3, round(-2.5)
// is -2.
bool Round(double* x, std::size_t, double& out) { return Finite(std::floor(x[0] + 0.5), out); }

// An arithmetic function on a call's values: every argument must be a
// number (a buffer on the stack for up to 16 arguments).
template <NumberFunction kFunction>
void OnNumbers(Args args, std::size_t count, ExprValue& out) {
  double small[16] = {};
  std::vector<double> large;
  double* numbers = small;
  // From 17 arguments on, the numbers live on the heap; the empty vector costs no allocation for
  // the usual short calls. Both buffers end with this call, so kFunction must not keep the
  // pointer.
  if (count > 16) {
    large.resize(count);
    numbers = large.data();
  }
  double result = 0.0;
  // The order matters: kFunction runs only once every argument has been converted, so it never
  // sees a partly filled array.
  if (Numbers(args, count, numbers) && kFunction(numbers, count, result)) {
    out.SetNumber(result);
  } else {
    out.SetInvalid();
  }
}

// Comparison of two present values: -1, 0 or 1; numbers (and booleans and
// texts that read as numbers, when the other side is a number) by value,
// texts byte by byte. False when a number meets a text that is no number.
bool Compare(const ExprValue& a, const ExprValue& b, int& order) {
  // Two texts are never read as numbers, even when both look like one: "10" sorts before "9"
  // because '1' is less than '9'. The number 10 against the text "9" takes the numeric path below
  // and is greater.
  if (a.kind == ExprValue::kString && b.kind == ExprValue::kString) {
    const int c = a.text.compare(b.text);
    // compare promises only the sign of its result, so it is reduced to -1, 0 or 1, the values the
    // tests in Comparison are written for.
    order = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return true;
  }
  double x = 0.0;
  double y = 0.0;
  if (!a.ToNumber(x) || !b.ToNumber(y)) return false;
  order = x < y ? -1 : (x > y ? 1 : 0);
  return true;
}

// Shared body of the six comparison functions: Compare gives the order once and `test` turns it
// into the answer. Values that can't be compared give invalid, also for notEqual, and not false or
// true.
template <class Test>
void Comparison(Args args, ExprValue& out, Test test) {
  int order = 0;
  if (!Compare(args[0], args[1], order)) {
    out.SetInvalid();
    return;
  }
  out.SetBoolean(test(order));
}
void Equal(Args a, std::size_t, ExprValue& out) {
  Comparison(a, out, [](int c) { return c == 0; });
}
void NotEqual(Args a, std::size_t, ExprValue& out) {
  Comparison(a, out, [](int c) { return c != 0; });
}
void LessThan(Args a, std::size_t, ExprValue& out) {
  Comparison(a, out, [](int c) { return c < 0; });
}
void LessOrEqual(Args a, std::size_t, ExprValue& out) {
  Comparison(a, out, [](int c) { return c <= 0; });
}
void GreaterThan(Args a, std::size_t, ExprValue& out) {
  Comparison(a, out, [](int c) { return c > 0; });
}
void GreaterOrEqual(Args a, std::size_t, ExprValue& out) {
  Comparison(a, out, [](int c) { return c >= 0; });
}

// A boolean argument: a boolean, a number (non-zero true) or a text true
// or false.
bool Truth(const ExprValue& value, bool& truth) {
  // The two words are matched exactly, in lower case. Any other text falls through to ToNumber and
  // counts as a boolean only if it reads as a number.
  if (value.kind == ExprValue::kString) {
    if (value.text == "true") {
      truth = true;
      return true;
    }
    if (value.text == "false") {
      truth = false;
      return true;
    }
  }
  double number = 0.0;
  if (!value.ToNumber(number)) return false;
  truth = number != 0.0;
  return true;
}

// Checks every argument, even after a false one has settled the answer. So an argument that is no
// boolean makes the result invalid wherever it stands, and the order of the arguments does not
// matter.
void And(Args a, std::size_t n, ExprValue& out) {
  bool all = true;
  for (std::size_t i = 0; i < n; ++i) {
    bool t = false;
    if (!Truth(a[i], t)) {
      out.SetInvalid();
      return;
    }
    all = all && t;
  }
  out.SetBoolean(all);
}
// Like And, it does not stop early: a true argument does not hide a later one that Truth refuses.
void Or(Args a, std::size_t n, ExprValue& out) {
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    bool t = false;
    if (!Truth(a[i], t)) {
      out.SetInvalid();
      return;
    }
    any = any || t;
  }
  out.SetBoolean(any);
}
void Not(Args a, std::size_t, ExprValue& out) {
  bool t = false;
  if (!Truth(a[0], t)) {
    out.SetInvalid();
    return;
  }
  out.SetBoolean(!t);
}

// Compares the first argument with each of the others. One that can't be compared counts as
// different and does not spoil the call: for 3 among "x" and 3, "x" is skipped and the second 3 is
// found. The return value is always true, so the answer is in `found` alone.
bool IsAmong(Args a, std::size_t n, bool& found) {
  found = false;
  for (std::size_t i = 1; i < n; ++i) {
    int order = 0;
    if (!Compare(a[0], a[i], order)) continue;  // a text never equals a number
    if (order == 0) found = true;
  }
  return true;
}
void IsIn(Args a, std::size_t n, ExprValue& out) {
  bool found = false;
  IsAmong(a, n, found);
  out.SetBoolean(found);
}
// The exact opposite of IsIn, so a value that could be compared with none of the others gives true
// here.
void IsNotIn(Args a, std::size_t n, ExprValue& out) {
  bool found = false;
  IsAmong(a, n, found);
  out.SetBoolean(!found);
}

// Can answer only because its table row sets handlesMissing; without that flag a missing argument
// would be dealt with before the call.
void IsMissing(Args a, std::size_t, ExprValue& out) { out.SetBoolean(a[0].IsMissing()); }
void IsNotMissing(Args a, std::size_t, ExprValue& out) { out.SetBoolean(!a[0].IsMissing()); }

// if(condition, then[, else]): Apply evaluates only the branch the
// condition selects and hands it over as the second argument (see
// expression.cc); here the condition's own missing or invalid value
// decides.
void If(Args a, std::size_t n, ExprValue& out) {
  if (a[0].IsMissing()) {
    out.SetMissing();
    return;
  }
  bool t = false;
  if (a[0].IsInvalid() || !Truth(a[0], t)) {
    out.SetInvalid();
    return;
  }
  // No second argument means that no branch was handed over for this condition, so the result is
  // missing and not invalid.
  if (n < 2) {
    out.SetMissing();
    return;
  }
  out.Assign(a[1]);
}

// Joins the texts of all arguments; a single one without a text makes the whole result invalid.
// The buffers belong to the thread and keep their capacity from call to call.
void Concat(Args a, std::size_t n, ExprValue& out) {
  thread_local std::string text;
  thread_local std::string piece;
  // Needed because the buffer still holds the text of the previous call, or part of it if that
  // call ended as invalid.
  text.clear();
  for (std::size_t i = 0; i < n; ++i) {
    if (!a[i].ToText(piece)) {
      out.SetInvalid();
      return;
    }
    text += piece;
  }
  out.SetText(text);
}

// The text of argument `i`; false when it has none.
bool TextOf(const ExprValue& value, std::string& text) { return value.ToText(text); }

// Byte offset of character `index` (from 0) of a UTF-8 text, or its size.
std::size_t CharacterOffset(const std::string& text, double index) {
  std::size_t at = 0;
  // The count is kept as a double, so a very large index needs no conversion to an integer; the
  // loop ends with the text at the latest.
  for (double k = 0; k < index && at < text.size(); ++k) {
    const std::size_t length = Utf8SequenceLength(text, at);
    // A byte that starts no valid sequence counts as one character. Without this step a length of
    // 0 would leave `at` in place and miscount the characters.
    at += length == 0 ? 1 : length;
  }
  return at;
}

// substring(text, start, length): `length` characters from character
// `start` (counted from 1).
void Substring(Args a, std::size_t, ExprValue& out) {
  thread_local std::string text;
  double start = 0.0;
  double length = 0.0;
  // Start and length must be whole numbers; 1.5 is refused, not rounded. A length of 0 is allowed
  // and gives an empty text.
  if (!TextOf(a[0], text) || !a[1].ToNumber(start) || !a[2].ToNumber(length) ||
      start != std::floor(start) || length != std::floor(length) || start < 1.0 ||
      length < 0.0) {
    out.SetInvalid();
    return;
  }
  const std::size_t from = CharacterOffset(text, start - 1.0);
  // The second offset is counted within the rest of the text, so `from` is added to it. For
  // substring("abcdef", 3, 2), from is 2 and to is 2 + 2 = 4, which gives "cd". A length beyond
  // the end takes what is left.
  const std::size_t to = from + CharacterOffset(text.substr(from), length);
  out.SetText(std::string_view(text).substr(from, to - from));
}

// Shared body of Uppercase and Lowercase: changes the text byte by byte, so its length in bytes
// stays the same and `map` must return one byte for each byte.
template <class Map>
void MapBytes(Args a, ExprValue& out, Map map) {
  thread_local std::string text;
  if (!TextOf(a[0], text)) {
    out.SetInvalid();
    return;
  }
  // The cast to unsigned char comes first because char may be signed. A byte of 0x80 or more would
  // otherwise be negative, pass the test c < 0x80 and be an invalid argument for toupper or
  // tolower.
  for (char& c : text) c = static_cast<char>(map(static_cast<unsigned char>(c)));
  out.SetText(text);
}
// ASCII letters only; other characters are kept.
void Uppercase(Args a, std::size_t, ExprValue& out) {
  MapBytes(a, out, [](unsigned char c) { return c < 0x80 ? std::toupper(c) : c; });
}
void Lowercase(Args a, std::size_t, ExprValue& out) {
  MapBytes(a, out, [](unsigned char c) { return c < 0x80 ? std::tolower(c) : c; });
}
// Removes spaces, tabs, line feeds and carriage returns at both ends and keeps those inside. In a
// text of blanks only, `begin` reaches `end`, the second loop does not run and the result is
// empty.
void TrimBlanks(Args a, std::size_t, ExprValue& out) {
  thread_local std::string text;
  if (!TextOf(a[0], text)) {
    out.SetInvalid();
    return;
  }
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  out.SetText(std::string_view(text).substr(begin, end - begin));
}

// The thread's compiled pattern of `pattern`, kept while the same pattern
// comes again; null when it is no regular expression.
const std::regex* Pattern(const std::string& pattern) {
  thread_local std::string last;
  thread_local std::regex compiled;
  thread_local bool valid = false;
  thread_local bool any = false;
  // `any` tells a first call from one whose pattern equals the still empty `last`. Only one
  // pattern is kept, so two patterns used in turn are compiled each time.
  if (!any || pattern != last) {
    any = true;
    // Stored before compiling, so a pattern that fails is remembered too and is not tried again
    // while it repeats.
    last = pattern;
    try {
      compiled = std::regex(pattern, std::regex::ECMAScript);
      valid = true;
    } catch (const std::regex_error&) {
      // `compiled` may still hold an earlier expression at this point; the flag keeps it from
      // being used for the wrong pattern.
      valid = false;
    }
  }
  // The pointer refers to the thread's own object: use it before the next call with another
  // pattern, and on this thread only.
  return valid ? &compiled : nullptr;
}

// Searches for a match anywhere in the text, so the pattern "b" matches "abc"; a pattern needs ^
// and $ to cover the whole text.
void Matches(Args a, std::size_t, ExprValue& out) {
  thread_local std::string text;
  thread_local std::string pattern;
  const std::regex* re = nullptr;
  if (!TextOf(a[0], text) || !TextOf(a[1], pattern) || (re = Pattern(pattern)) == nullptr) {
    out.SetInvalid();
    return;
  }
  out.SetBoolean(std::regex_search(text, *re));
}

void Replace(Args a, std::size_t, ExprValue& out) {
  thread_local std::string text;
  thread_local std::string pattern;
  thread_local std::string replacement;
  const std::regex* re = nullptr;
  if (!TextOf(a[0], text) || !TextOf(a[1], pattern) || !TextOf(a[2], replacement) ||
      (re = Pattern(pattern)) == nullptr) {
    out.SetInvalid();
    return;
  }
  // Replaces every match and keeps the text between them: "a1b2" with the pattern [0-9] and the
  // replacement # becomes "a#b#". In the replacement, $1 or $& stands for a group or the whole
  // match.
  out.SetText(std::regex_replace(text, *re, replacement));
}

// formatNumber(number, pattern): a printf pattern with one conversion of a
// floating-point (e, E, f, g, G) or integer (d, i) kind, flags, width and
// precision; any other pattern is invalid.
void FormatNumber(Args a, std::size_t, ExprValue& out) {
  thread_local std::string pattern;
  double number = 0.0;
  if (!a[0].ToNumber(number) || !TextOf(a[1], pattern)) {
    out.SetInvalid();
    return;
  }
  std::size_t conversions = 0;
  char kind = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    // Two percent signs print one and read no argument, so they don't count as a conversion.
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
    // Walks over flags, width and precision to the conversion letter. In "%-10.2f" `i` is at the
    // percent sign and `j` ends 6 further on, at the f. A star for the width is refused, since it
    // would read an argument that is not passed.
    std::size_t j = i + 1;
    while (j < pattern.size() && std::strchr("-+ #0", pattern[j]) != nullptr) ++j;
    while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) ++j;
    if (j < pattern.size() && pattern[j] == '.') {
      ++j;
      while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) ++j;
    }
    if (j >= pattern.size() || std::strchr("eEfgGdi", pattern[j]) == nullptr || j - i > 12) {
      out.SetInvalid();
      return;
    }
    kind = pattern[j];
    ++conversions;
    // Continues behind the conversion letter, after the loop's own increment.
    i = j;
  }
  // Exactly one number is passed to snprintf, so a pattern with two conversions would read an
  // argument that isn't there, and one with none would leave the number out.
  if (conversions != 1) {
    out.SetInvalid();
    return;
  }
  char buffer[512];
  int written = 0;
  if (kind == 'd' || kind == 'i') {
    // Keeps the number within the range of long long, as converting a larger one is undefined.
    // Written as a negated comparison so that NaN, which compares false, is refused too.
    if (!(std::fabs(number) < 9.2e18)) {
      out.SetInvalid();
      return;
    }
    std::string wide = pattern;
    const std::size_t at = wide.find_last_of("di");
    wide.insert(at, "ll");
    written = std::snprintf(buffer, sizeof buffer, wide.c_str(),
                            static_cast<long long>(std::trunc(number)));
  } else {
    written = std::snprintf(buffer, sizeof buffer, pattern.c_str(), number);
  }
  // snprintf returns the length it needed, even when it cut the text. A result of 512 or more did
  // not fit, so "%600f" gives invalid and not a shortened text.
  if (written < 0 || static_cast<std::size_t>(written) >= sizeof buffer) {
    out.SetInvalid();
    return;
  }
  out.SetText(std::string_view(buffer, static_cast<std::size_t>(written)));
}

// The bounds in a row protect its function: Plus reads x[1] and Substring a[2] unchecked. In an
// arithmetic row, OnNumbers and the last column must name the same function, or the two ways of
// calling it would give different results.
const BuiltinFunction kFunctions[] = {
    {"+", 2, 2, false, OnNumbers<Plus>, Plus},
    {"-", 2, 2, false, OnNumbers<Minus>, Minus},
    {"*", 2, 2, false, OnNumbers<Times>, Times},
    {"/", 2, 2, false, OnNumbers<Divide>, Divide},
    {"min", 1, -1, false, OnNumbers<Min>, Min},
    {"max", 1, -1, false, OnNumbers<Max>, Max},
    {"sum", 1, -1, false, OnNumbers<Sum>, Sum},
    {"avg", 1, -1, false, OnNumbers<Avg>, Avg},
    {"median", 1, -1, false, OnNumbers<Median>, Median},
    {"product", 1, -1, false, OnNumbers<Product>, Product},
    {"log10", 1, 1, false, OnNumbers<Log10>, Log10},
    {"ln", 1, 1, false, OnNumbers<Ln>, Ln},
    {"sqrt", 1, 1, false, OnNumbers<Sqrt>, Sqrt},
    {"abs", 1, 1, false, OnNumbers<Abs>, Abs},
    {"exp", 1, 1, false, OnNumbers<Exp>, Exp},
    {"pow", 2, 2, false, OnNumbers<Pow>, Pow},
    {"threshold", 2, 2, false, OnNumbers<Threshold>, Threshold},
    {"floor", 1, 1, false, OnNumbers<Floor>, Floor},
    {"ceil", 1, 1, false, OnNumbers<Ceil>, Ceil},
    {"round", 1, 1, false, OnNumbers<Round>, Round},
    {"equal", 2, 2, false, Equal, nullptr},
    {"notEqual", 2, 2, false, NotEqual, nullptr},
    {"lessThan", 2, 2, false, LessThan, nullptr},
    {"lessOrEqual", 2, 2, false, LessOrEqual, nullptr},
    {"greaterThan", 2, 2, false, GreaterThan, nullptr},
    {"greaterOrEqual", 2, 2, false, GreaterOrEqual, nullptr},
    {"and", 2, -1, false, And, nullptr},
    {"or", 2, -1, false, Or, nullptr},
    {"not", 1, 1, false, Not, nullptr},
    {"isIn", 2, -1, false, IsIn, nullptr},
    {"isNotIn", 2, -1, false, IsNotIn, nullptr},
    {"if", 2, 3, true, If, nullptr},
    {"isMissing", 1, 1, true, IsMissing, nullptr},
    {"isNotMissing", 1, 1, true, IsNotMissing, nullptr},
    {"concat", 1, -1, false, Concat, nullptr},
    {"substring", 3, 3, false, Substring, nullptr},
    {"uppercase", 1, 1, false, Uppercase, nullptr},
    {"lowercase", 1, 1, false, Lowercase, nullptr},
    {"trimBlanks", 1, 1, false, TrimBlanks, nullptr},
    {"replace", 3, 3, false, Replace, nullptr},
    {"matches", 2, 2, false, Matches, nullptr},
    {"formatNumber", 2, 2, false, FormatNumber, nullptr},
};

}  // namespace

// Compares the whole name, case included, row by row. The row found belongs to a constant table,
// so the pointer stays valid and the caller does not free it.
const BuiltinFunction* FindBuiltinFunction(std::string_view name) {
  for (const BuiltinFunction& function : kFunctions) {
    if (name == function.name) return &function;
  }
  return nullptr;
}

// Looks only in its own list, which shares no name with kFunctions. A function added to the table
// must be taken out here.
bool IsUnsupportedStandardFunction(std::string_view name) {
  static const char* const kOthers[] = {
      "formatDatetime", "dateDaysSinceYear", "dateSecondsSinceYear", "dateSecondsSinceMidnight",
      "isValid", "isNotValid", "normalCDF", "normalPDF", "stdNormalCDF", "stdNormalPDF",
      "erf", "normalIDF", "stdNormalIDF", "modulo", "expm1", "log1p", "hypot", "rint",
      "sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sinh", "cosh", "tanh",
      "stringLength"};
  for (const char* other : kOthers) {
    if (name == other) return true;
  }
  return false;
}

}  // namespace KVZantor_931
