// The built-in functions an Apply may call: arithmetic (+ - * / min max
// sum avg median product log10 ln sqrt abs exp pow threshold floor ceil
// round), comparison and boolean (equal notEqual lessThan lessOrEqual
// greaterThan greaterOrEqual and or not isIn isNotIn if isMissing
// isNotMissing) and strings (concat substring uppercase lowercase
// trimBlanks replace matches formatNumber), as PMML defines them.
//
// A function is called with its arguments already evaluated. Apply
// (host/expression.h) deals with missing and invalid arguments first,
// except for the functions that handle them (HandlesMissing: isMissing,
// isNotMissing, if); the others see present values only. A result outside
// the function's domain (a logarithm of a negative number, a division by
// zero, a text that is no number where one is read) is invalid.
//
// Thread-safe: the table is constant; matches and replace keep each
// thread's last compiled pattern.
#ifndef KVHOST_BUILTIN_FUNCTIONS_H_
#define KVHOST_BUILTIN_FUNCTIONS_H_

#include <cstddef>
#include <string_view>

#include "host/expression.h"

namespace KVZantor_931 {

// An arithmetic function on numbers: false when the result is invalid.
// It may reorder `numbers`.
using NumberFunction = bool (*)(double* numbers, std::size_t count, double& out);

struct BuiltinFunction {
  const char* name;
  int minArguments;
  int maxArguments;  // -1: any number from minArguments on
  bool handlesMissing;
  void (*call)(const ExprValue* arguments, std::size_t count, ExprValue& out);
  // For a function that reads every argument as a number and answers a
  // number (the arithmetic functions): the same function on the numbers,
  // which `call` calls once the arguments are numbers. Null for the others.
  NumberFunction number;
};

// The function named `name`, or null.
const BuiltinFunction* FindBuiltinFunction(std::string_view name);

// True for a function of the standard that is not implemented here (the
// date and time functions, formatDatetime, ...): named in the error as not
// supported rather than unknown.
bool IsUnsupportedStandardFunction(std::string_view name);

}  // namespace KVZantor_931

#endif  // KVHOST_BUILTIN_FUNCTIONS_H_
