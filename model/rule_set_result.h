// RuleSetResult: the result of one scored case: the predicted category
// value (one of the target's own values, not owned), its confidence and the
// identifiers of the rules that fired, in firing order. The caller of
// GetScore owns it. One thread at a time.
#ifndef RULESET_RULE_SET_RESULT_H_
#define RULESET_RULE_SET_RESULT_H_

#include <string>
#include <utility>
#include <vector>

#include "host/model_framework.h"
#include "model/export.h"

namespace KVZantor_931 {

class RULESET_API RuleSetResult : public ScoreClsResult {
 public:
  // `target` is borrowed from the model's dictionary and must outlive the
  // result.
  explicit RuleSetResult(const ScoreDictVar* target);
  ~RuleSetResult() override;

  // `value` is borrowed (a category value of the target); null for none.
  void SetPrediction(ScoreValue* value) override { m_prediction = value; }
  const ScoreValue* GetPrediction() const override { return m_prediction; }
  const ScoreDictVar* GetTarget() const override { return m_target; }
  void SetConfidence(double confidence) override { m_confidence = confidence; }
  double GetConfidence() const override { return m_confidence; }
  ResultType GetScoreResultType() const override { return kRuleSetResult; }
  // Stores nothing: always false.
  bool AddValuePercent(ScoreValue* value, double percent) override;
  // Always -1.0.
  double GetPercent(const ScoreValue* value) const override;
  // Always the empty list.
  const std::vector<std::pair<ScoreValue*, double>>& GetAllValuePercent() const override {
    return m_valuePercents;
  }

  // Borrowed, as in the constructor.
  void SetTarget(const ScoreDictVar* target) { m_target = target; }
  void SetRuleIDFire(const std::string& id) { m_ruleIDFire.push_back(id); }
  const std::vector<std::string> GetRuleIDFire() const { return m_ruleIDFire; }
  // The list itself, for readers that must not copy it.
  const std::vector<std::string>& GetRuleIDFireList() const { return m_ruleIDFire; }
  const std::string GetFirstRuleID() const;
  void RemoveRuleIDs() { m_ruleIDFire.clear(); }

 private:
  double m_confidence = -1.0;
  const ScoreDictVar* m_target;
  ScoreValue* m_prediction = nullptr;
  std::vector<std::pair<ScoreValue*, double>> m_valuePercents;
  std::vector<std::string> m_ruleIDFire;
};

}  // namespace KVZantor_931

#endif  // RULESET_RULE_SET_RESULT_H_
