// Pieces for building a RuleSetModel in code: a target variable "class",
// a model over a hand-made dictionary, and the compile-then-hand-over step
// of one rule. Shared by the condition, configuration and scoring tests.
// Test-only; no shared state.
#ifndef TESTS_SUPPORT_MODEL_FIXTURE_H_
#define TESTS_SUPPORT_MODEL_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "model/rule_set_model.h"

namespace testing_support {

using namespace KVZantor_931;

// A new nominal variable "class" with `categories` as its valid values, of
// string storage or (the categories read as numbers) numeric storage. The
// caller owns it, usually by adding it to a dictionary.
ScoreDictVar* NewTargetVar(bool stringTarget, const std::vector<std::string>& categories);

// A new model that takes ownership of `dictionary`, with "class" as its
// target and `models` models. With `setUp` it is set up and the test fails
// when SetUp answers false.
std::unique_ptr<RuleSetModel> ModelOver(BaseDictionary* dictionary, int models, bool setUp = true);

// Compiles `predicate` (consumed as AddPredicateToRule consumes it) as rule
// `id` of model `index` and, when compiled, hands the new rule record to the
// model. Returns AddPredicateToRule's answer; a refused rule is deleted.
bool CompileRule(RuleSetModel& model, int index, const std::string& id, const std::string& score,
                 double weight, double confidence, ScorePredicate* predicate);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_MODEL_FIXTURE_H_
