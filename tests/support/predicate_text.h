// PMML predicate elements as text, for short fixtures built in tests:
//   P("a", "greaterThan", "5")        <SimplePredicate .../> (no value
//                                     attribute when `value` is null)
//   Compound("and", P(...) + P(...))  <CompoundPredicate> around members
//   Set("c", "isIn", "string", "x y") <SimpleSetPredicate> with an Array
// Texts are pasted in as given: no escaping. Pure functions, safe anywhere.
#ifndef TESTS_SUPPORT_PREDICATE_TEXT_H_
#define TESTS_SUPPORT_PREDICATE_TEXT_H_

#include <string>

namespace predicate_text {

inline std::string P(const std::string& field, const std::string& op,
                     const char* value = nullptr) {
  std::string text = "<SimplePredicate field=\"" + field + "\" operator=\"" + op + "\"";
  if (value != nullptr) text += std::string(" value=\"") + value + "\"";
  return text + "/>";
}

inline std::string Compound(const std::string& op, const std::string& members) {
  return "<CompoundPredicate booleanOperator=\"" + op + "\">" + members + "</CompoundPredicate>";
}

inline std::string Set(const std::string& field, const std::string& op, const std::string& type,
                       const std::string& values) {
  return "<SimpleSetPredicate field=\"" + field + "\" booleanOperator=\"" + op +
         "\"><Array type=\"" + type + "\">" + values + "</Array></SimpleSetPredicate>";
}

}  // namespace predicate_text

#endif  // TESTS_SUPPORT_PREDICATE_TEXT_H_
