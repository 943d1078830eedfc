// One line of text per split variable of a rule, so that tables of cases
// can state the expected splits compactly:
//   scale a (5,10]@0            range split, bounds with open "(" / closed "["
//                               ends, the range's position after "@"
//   discrete size {'mid'@0,'high'@0} idx 1..2
//                               category split: values ('text' for strings,
//                               bare numbers) with their positions, then the
//                               index range when one was recorded
// A missing-value map other than -1 is appended as " m=N"; a split of an
// unexpected class prints as "other".
// Also the rows of split and error tables and the loops that run them over
// one-rule documents. Everything here is test-only and single-threaded.
#ifndef TESTS_SUPPORT_SPLIT_DESCRIPTION_H_
#define TESTS_SUPPORT_SPLIT_DESCRIPTION_H_

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/split_vars.h"
#include "model/rule_set_model.h"
#include "tests/support/pmml_test_support.h"

namespace split_description {

using namespace KVZantor_931;

inline std::string Number(double value) {
  if (value == NumericValue::GetInfinity()) return "inf";
  if (value == -NumericValue::GetInfinity()) return "-inf";
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

inline std::string Value(const ScoreValue* value) {
  if (value == nullptr) return "null";
  if (value->GetKind() == ScoreValue::kStringValue) return "'" + value->GetString() + "'";
  return Number(value->GetDouble());
}

inline std::string Describe(const ScoreSplitVar* split) {
  if (split == nullptr) return "null";
  const std::string field = split->GetSplitVar() ? split->GetSplitVar()->GetName() : "?";
  std::string text;
  if (const auto* scale = dynamic_cast<const ScaleSplit*>(split)) {
    text = "scale " + field;
    for (const auto& [range, position] : scale->GetRanges()) {
      text += std::string(" ") + (range.IsLowIncluded() ? "[" : "(") +
              Number(range.GetLow().GetDouble()) + "," + Number(range.GetHigh().GetDouble()) +
              (range.IsHighIncluded() ? "]" : ")") + "@" + std::to_string(position);
    }
  } else if (const auto* discrete = dynamic_cast<const DiscreteSplit*>(split)) {
    text = "discrete " + field + " {";
    const char* separator = "";
    for (const auto& [value, position] : discrete->GetValues()) {
      text += separator + Value(value) + "@" + std::to_string(position);
      separator = ",";
    }
    text += "}";
    if (discrete->HasIndexRange()) {
      text += " idx " + std::to_string(discrete->GetStartIndex()) + ".." +
              std::to_string(discrete->GetEndIndex());
    }
  } else {
    return "other";
  }
  if (split->GetMissvalMap() != -1) text += " m=" + std::to_string(split->GetMissvalMap());
  return text;
}

// The descriptions of the splits of rule `rule` of model `model`.
inline std::vector<std::string> DescribeRule(const RuleSetModel& ruleSetModel, size_t rule,
                                             size_t model = 0) {
  std::vector<std::string> out;
  const auto& rules = ruleSetModel.GetSimpleRules();
  if (model >= rules.size() || rule >= rules[model].size()) return {"no such rule"};
  for (const ScoreSplitVar* split : rules[model][rule]->GetAllSplitVars()) {
    out.push_back(Describe(split));
  }
  return out;
}

// A row of a split table: a rule's predicate and its expected splits.
struct SplitCase {
  const char* name;
  std::string predicate;
  std::vector<std::string> expected;
};

// A row of an error table: a rule's predicate and the error it raises.
struct ErrorCase {
  const char* name;
  std::string predicate;
  long code;
  std::vector<std::string> args;
};

// Translates `documentOf(predicate)` for each case and compares the splits
// of the first rule.
template <typename DocumentOf>
void ExpectSplits(const std::vector<SplitCase>& cases, DocumentOf documentOf) {
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = testing_support::Translate(documentOf(c.predicate));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(DescribeRule(*model, 0), c.expected);
  }
}

// Translates `documentOf(predicate)` for each case and compares the code
// and arguments of the error raised.
template <typename DocumentOf>
void ExpectErrors(const std::vector<ErrorCase>& cases, DocumentOf documentOf) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZTException e = testing_support::TranslateError(documentOf(c.predicate));
    EXPECT_EQ(e.GetErrorCode(), c.code) << e.GetMessage();
    EXPECT_EQ(e.GetArguments(), c.args);
  }
}

}  // namespace split_description

#endif  // TESTS_SUPPORT_SPLIT_DESCRIPTION_H_
