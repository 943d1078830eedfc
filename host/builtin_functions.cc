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

// Puts a number result: a result that is not finite is invalid.
void PutNumber(double value, ExprValue& out) {
  if (std::isfinite(value)) {
    out.SetNumber(value);
  } else {
    out.SetInvalid();
  }
}

// The numbers of all arguments, into `numbers` (room for `count`); false
// when one is no number.
bool Numbers(Args args, std::size_t count, double* numbers) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!args[i].ToNumber(numbers[i])) return false;
  }
  return true;
}

template <class Op>
void Binary(Args args, ExprValue& out, Op op) {
  double a = 0.0;
  double b = 0.0;
  if (!args[0].ToNumber(a) || !args[1].ToNumber(b)) {
    out.SetInvalid();
    return;
  }
  op(a, b, out);
}

template <class Op>
void Unary(Args args, ExprValue& out, Op op) {
  double a = 0.0;
  if (!args[0].ToNumber(a)) {
    out.SetInvalid();
    return;
  }
  op(a, out);
}

void Plus(Args a, std::size_t, ExprValue& out) {
  Binary(a, out, [](double x, double y, ExprValue& o) { PutNumber(x + y, o); });
}
void Minus(Args a, std::size_t, ExprValue& out) {
  Binary(a, out, [](double x, double y, ExprValue& o) { PutNumber(x - y, o); });
}
void Times(Args a, std::size_t, ExprValue& out) {
  Binary(a, out, [](double x, double y, ExprValue& o) { PutNumber(x * y, o); });
}
void Divide(Args a, std::size_t, ExprValue& out) {
  Binary(a, out, [](double x, double y, ExprValue& o) {
    if (y == 0.0) {
      o.SetInvalid();
    } else {
      PutNumber(x / y, o);
    }
  });
}
void Pow(Args a, std::size_t, ExprValue& out) {
  Binary(a, out, [](double x, double y, ExprValue& o) { PutNumber(std::pow(x, y), o); });
}
void Threshold(Args a, std::size_t, ExprValue& out) {
  Binary(a, out, [](double x, double y, ExprValue& o) { o.SetNumber(x > y ? 1.0 : 0.0); });
}

// Aggregates over every argument: op(first, last) over their numbers
// (a buffer on the stack for up to 16 arguments).
template <class Op>
void Many(Args args, std::size_t count, ExprValue& out, Op op) {
  double small[16] = {};
  std::vector<double> large;
  double* numbers = small;
  if (count > 16) {
    large.resize(count);
    numbers = large.data();
  }
  if (!Numbers(args, count, numbers)) {
    out.SetInvalid();
    return;
  }
  PutNumber(op(numbers, numbers + count), out);
}
void Min(Args a, std::size_t n, ExprValue& out) {
  Many(a, n, out, [](double* b, double* e) { return *std::min_element(b, e); });
}
void Max(Args a, std::size_t n, ExprValue& out) {
  Many(a, n, out, [](double* b, double* e) { return *std::max_element(b, e); });
}
void Sum(Args a, std::size_t n, ExprValue& out) {
  Many(a, n, out, [](double* b, double* e) {
    double s = 0.0;
    for (; b != e; ++b) s += *b;
    return s;
  });
}
void Avg(Args a, std::size_t n, ExprValue& out) {
  Many(a, n, out, [](double* b, double* e) {
    double s = 0.0;
    const auto count = static_cast<double>(e - b);
    for (; b != e; ++b) s += *b;
    return s / count;
  });
}
void Product(Args a, std::size_t n, ExprValue& out) {
  Many(a, n, out, [](double* b, double* e) {
    double s = 1.0;
    for (; b != e; ++b) s *= *b;
    return s;
  });
}
// The middle value, or the mean of the two middle values of an even count.
void Median(Args a, std::size_t n, ExprValue& out) {
  Many(a, n, out, [](double* b, double* e) {
    std::sort(b, e);
    const auto size = static_cast<std::size_t>(e - b);
    const std::size_t half = size / 2;
    return size % 2 == 1 ? b[half] : (b[half - 1] + b[half]) / 2.0;
  });
}

void Log10(Args a, std::size_t, ExprValue& out) {
  Unary(a, out, [](double x, ExprValue& o) {
    if (x <= 0.0) {
      o.SetInvalid();
    } else {
      PutNumber(std::log10(x), o);
    }
  });
}
void Ln(Args a, std::size_t, ExprValue& out) {
  Unary(a, out, [](double x, ExprValue& o) {
    if (x <= 0.0) {
      o.SetInvalid();
    } else {
      PutNumber(std::log(x), o);
    }
  });
}
void Sqrt(Args a, std::size_t, ExprValue& out) {
  Unary(a, out, [](double x, ExprValue& o) {
    if (x < 0.0) {
      o.SetInvalid();
    } else {
      PutNumber(std::sqrt(x), o);
    }
  });
}
void Abs(Args a, std::size_t, ExprValue& out) {
  Unary(a, out, [](double x, ExprValue& o) { PutNumber(std::fabs(x), o); });
}
void Exp(Args a, std::size_t, ExprValue& out) {
  Unary(a, out, [](double x, ExprValue& o) { PutNumber(std::exp(x), o); });
}
void Floor(Args a, std::size_t, ExprValue& out) {
  Unary(a, out, [](double x, ExprValue& o) { PutNumber(std::floor(x), o); });
}
void Ceil(Args a, std::size_t, ExprValue& out) {
  Unary(a, out, [](double x, ExprValue& o) { PutNumber(std::ceil(x), o); });
}
// Halves round up (towards positive infinity): round(2.5) is 3, round(-2.5)
// is -2.
void Round(Args a, std::size_t, ExprValue& out) {
  Unary(a, out, [](double x, ExprValue& o) { PutNumber(std::floor(x + 0.5), o); });
}

// Comparison of two present values: -1, 0 or 1; numbers (and booleans and
// texts that read as numbers, when the other side is a number) by value,
// texts byte by byte. False when a number meets a text that is no number.
bool Compare(const ExprValue& a, const ExprValue& b, int& order) {
  if (a.kind == ExprValue::kString && b.kind == ExprValue::kString) {
    const int c = a.text.compare(b.text);
    order = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return true;
  }
  double x = 0.0;
  double y = 0.0;
  if (!a.ToNumber(x) || !b.ToNumber(y)) return false;
  order = x < y ? -1 : (x > y ? 1 : 0);
  return true;
}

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
void IsNotIn(Args a, std::size_t n, ExprValue& out) {
  bool found = false;
  IsAmong(a, n, found);
  out.SetBoolean(!found);
}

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
  if (n < 2) {
    out.SetMissing();
    return;
  }
  out.Assign(a[1]);
}

void Concat(Args a, std::size_t n, ExprValue& out) {
  thread_local std::string text;
  thread_local std::string piece;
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
  for (double k = 0; k < index && at < text.size(); ++k) {
    const std::size_t length = Utf8SequenceLength(text, at);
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
  if (!TextOf(a[0], text) || !a[1].ToNumber(start) || !a[2].ToNumber(length) ||
      start != std::floor(start) || length != std::floor(length) || start < 1.0 ||
      length < 0.0) {
    out.SetInvalid();
    return;
  }
  const std::size_t from = CharacterOffset(text, start - 1.0);
  const std::size_t to = from + CharacterOffset(text.substr(from), length);
  out.SetText(std::string_view(text).substr(from, to - from));
}

template <class Map>
void MapBytes(Args a, ExprValue& out, Map map) {
  thread_local std::string text;
  if (!TextOf(a[0], text)) {
    out.SetInvalid();
    return;
  }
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
  if (!any || pattern != last) {
    any = true;
    last = pattern;
    try {
      compiled = std::regex(pattern, std::regex::ECMAScript);
      valid = true;
    } catch (const std::regex_error&) {
      valid = false;
    }
  }
  return valid ? &compiled : nullptr;
}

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
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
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
    i = j;
  }
  if (conversions != 1) {
    out.SetInvalid();
    return;
  }
  char buffer[512];
  int written = 0;
  if (kind == 'd' || kind == 'i') {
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
  if (written < 0 || static_cast<std::size_t>(written) >= sizeof buffer) {
    out.SetInvalid();
    return;
  }
  out.SetText(std::string_view(buffer, static_cast<std::size_t>(written)));
}

const BuiltinFunction kFunctions[] = {
    {"+", 2, 2, false, Plus},
    {"-", 2, 2, false, Minus},
    {"*", 2, 2, false, Times},
    {"/", 2, 2, false, Divide},
    {"min", 1, -1, false, Min},
    {"max", 1, -1, false, Max},
    {"sum", 1, -1, false, Sum},
    {"avg", 1, -1, false, Avg},
    {"median", 1, -1, false, Median},
    {"product", 1, -1, false, Product},
    {"log10", 1, 1, false, Log10},
    {"ln", 1, 1, false, Ln},
    {"sqrt", 1, 1, false, Sqrt},
    {"abs", 1, 1, false, Abs},
    {"exp", 1, 1, false, Exp},
    {"pow", 2, 2, false, Pow},
    {"threshold", 2, 2, false, Threshold},
    {"floor", 1, 1, false, Floor},
    {"ceil", 1, 1, false, Ceil},
    {"round", 1, 1, false, Round},
    {"equal", 2, 2, false, Equal},
    {"notEqual", 2, 2, false, NotEqual},
    {"lessThan", 2, 2, false, LessThan},
    {"lessOrEqual", 2, 2, false, LessOrEqual},
    {"greaterThan", 2, 2, false, GreaterThan},
    {"greaterOrEqual", 2, 2, false, GreaterOrEqual},
    {"and", 2, -1, false, And},
    {"or", 2, -1, false, Or},
    {"not", 1, 1, false, Not},
    {"isIn", 2, -1, false, IsIn},
    {"isNotIn", 2, -1, false, IsNotIn},
    {"if", 2, 3, true, If},
    {"isMissing", 1, 1, true, IsMissing},
    {"isNotMissing", 1, 1, true, IsNotMissing},
    {"concat", 1, -1, false, Concat},
    {"substring", 3, 3, false, Substring},
    {"uppercase", 1, 1, false, Uppercase},
    {"lowercase", 1, 1, false, Lowercase},
    {"trimBlanks", 1, 1, false, TrimBlanks},
    {"replace", 3, 3, false, Replace},
    {"matches", 2, 2, false, Matches},
    {"formatNumber", 2, 2, false, FormatNumber},
};

}  // namespace

const BuiltinFunction* FindBuiltinFunction(std::string_view name) {
  for (const BuiltinFunction& function : kFunctions) {
    if (name == function.name) return &function;
  }
  return nullptr;
}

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
