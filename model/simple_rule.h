// SimpleRule: the record of one PMML SimpleRule as read from the document:
// identifier, label, score text, statistics, split variables, score
// distribution, target name and the extension properties.
//
// Ownership: a record owns its split variables and distribution values;
// copies own copies. The splits of the enclosing compound rules' predicates
// are shared, immutable, by every rule nested in them and by copies. A record handed to RuleSetModel::AddSimpleRule is
// owned by the model. Built on one thread, then only read.
#ifndef RULESET_SIMPLE_RULE_H_
#define RULESET_SIMPLE_RULE_H_

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/model_framework.h"
#include "host/split_vars.h"
#include "model/export.h"

namespace KVZantor_931 {

class RULESET_API SimpleRule {
 public:
  enum SearchDirection { kUp = 0, kDown = 1 };

  explicit SimpleRule(std::string id);
  SimpleRule(const SimpleRule& other);
  SimpleRule& operator=(const SimpleRule& other);
  ~SimpleRule();

  std::string GetRuleID() const { return m_ruleID; }
  std::string GetScoreValue() const { return m_scoreValue; }
  void SetScoreValue(std::string score) { m_scoreValue = std::move(score); }
  // Truncated toward zero.
  int GetRecordCount() const;
  void SetRecordCount(double count) { m_recordCount = count; }
  int GetnbCorrect() const;
  void SetnbCorrect(double count) { m_nbCorrect = count; }
  // The stored numbers, -1.0 while not given.
  double GetRecordCountValue() const { return m_recordCount; }
  double GetnbCorrectValue() const { return m_nbCorrect; }
  double GetRuleConfidence() const { return m_ruleConfidence; }
  void SetRuleConfidence(double confidence) { m_ruleConfidence = confidence; }
  double GetRuleWeight() const { return m_ruleWeight; }
  void SetRuleWeight(double weight) { m_ruleWeight = weight; }

  // The rule's own splits: all of them for a rule outside compound rules;
  // for a nested rule, those that follow the enclosing ones.
  const std::vector<ScoreSplitVar*>& GetSplitVar() const { return m_splitVars; }
  // Replaces the list by `splitVars` and takes ownership of the objects.
  void SetSplitVar(std::vector<ScoreSplitVar*>& splitVars);
  // Splits of the enclosing compound rules' predicates, in order, shared
  // between the rules nested in them.
  using SharedSplits = std::vector<std::shared_ptr<const ScoreSplitVar>>;
  // A nested rule's splits begin with `enclosing`, except that the one at
  // `replaced` (when >= 0) gives way to `replacement`, the enclosing bounds
  // on a field narrowed by the rule's own; the record owns `replacement`.
  void SetEnclosingSplits(std::shared_ptr<const SharedSplits> enclosing, int replaced,
                          ScoreSplitVar* replacement);
  // Every split of the rule in order: the enclosing ones, then its own.
  std::vector<const ScoreSplitVar*> GetAllSplitVars() const;

  const std::vector<std::pair<ScoreValue*, double>>& GetAllValuePercent() const {
    return m_valuePercents;
  }
  // Appends (value, percent) and takes ownership of `value`; false for null.
  bool AddValuePercent(ScoreValue* value, double percent);
  // The percent of the first entry whose value equals `value`, or -1.0.
  double GetPercent(const ScoreValue* value) const;

  std::string GetTargetVariableName() const { return m_targetVariableName; }
  void SetTargetVariableName(const std::string& name) { m_targetVariableName = name; }
  std::string GetRuleLabel() const { return m_ruleLabel; }
  std::string GetRuleLable() const { return GetRuleLabel(); }
  void SetRuleLabel(const std::string& label) { m_ruleLabel = label; }
  bool IsDisabled() const { return m_disabled; }
  void SetDisabled(bool disabled) { m_disabled = disabled; }
  SearchDirection GetSearchDirection() const { return m_searchDirection; }
  void SetSearchDirection(SearchDirection direction) { m_searchDirection = direction; }

  // Writes the record as readable text.
  void Display(std::ostream& out) const;

 private:
  void CopyOwnedFrom(const SimpleRule& other);
  void DeleteOwned();

  // Scoring reads none of these: it reads the compiled rule
  // (RuleSetModel::ST_Rule), whose identifier, category, weight and
  // confidence are taken from here at compilation. The rest are kept for
  // the getters and Display; m_disabled and m_searchDirection (the
  // extension properties) only for their getters.
  std::string m_ruleID;
  std::string m_scoreValue;
  double m_recordCount = -1.0;
  double m_nbCorrect = -1.0;
  double m_ruleConfidence = -1.0;
  double m_ruleWeight = -1.0;
  std::vector<ScoreSplitVar*> m_splitVars;
  std::shared_ptr<const SharedSplits> m_enclosingSplits;
  int m_replacedSplit = -1;
  ScoreSplitVar* m_replacement = nullptr;  // owned
  std::vector<std::pair<ScoreValue*, double>> m_valuePercents;
  std::string m_targetVariableName;
  std::string m_ruleLabel;
  bool m_disabled = false;
  SearchDirection m_searchDirection = kUp;
};

}  // namespace KVZantor_931

#endif  // RULESET_SIMPLE_RULE_H_
