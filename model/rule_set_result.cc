// RuleSetResult: the result of one scored case.
#include "model/rule_set_result.h"

namespace KVZantor_931 {

RuleSetResult::RuleSetResult(const ScoreDictVar* target) : m_target(target) {}

// Deletes neither the target nor the prediction, since both pointers are borrowed.
RuleSetResult::~RuleSetResult() = default;

bool RuleSetResult::AddValuePercent(ScoreValue*, double) { return false; }

double RuleSetResult::GetPercent(const ScoreValue*) const { return -1.0; }

// Calling front() on an empty vector is undefined, hence the test; an empty string means no
// identifier was recorded or the first one is itself empty.
const std::string RuleSetResult::GetFirstRuleID() const {
  return m_ruleIDFire.empty() ? std::string() : m_ruleIDFire.front();
}

}  // namespace KVZantor_931
