// ReportModel: what the coverage report needs to know of a translated
// rule-set model, copied once from it: every rule (identifier, model,
// category, weight, the confidence it scores with and the statistics the
// document states for it), every rule set (selection method, its rules'
// range, default score), the categories, the cost matrix and whether the
// rule sets form a decision list. Rules are indexed as the batch entry's
// fired rules are: rule set after rule set, each in rule order.
//
// Threads: read-only once built; the counters of every worker share one.
#ifndef REPORT_REPORT_MODEL_H_
#define REPORT_REPORT_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KVZantor_931 {
class RuleSetModel;
}

namespace ruleset_report {

struct ReportRule {
  std::string id;
  int model = 0;
  int category = -1;  // position in ReportModel::categories
  double weight = 0.0;
  double confidence = 0.0;  // the one scoring uses
  // As the document states them; negative when it gives none.
  double statedRecordCount = -1.0;
  double statedNbCorrect = -1.0;
  double statedConfidence = -1.0;
};

struct ReportRuleSet {
  int method = 0;  // RuleSetModel::RuleSetMethod
  std::uint32_t firstRule = 0;
  std::uint32_t ruleCount = 0;
  int defaultPosition = -1;
  double defaultConfidence = 0.0;
  bool hasRules = false;  // false: the rule set scores its default only
};

struct ReportModel {
  std::vector<ReportRule> rules;
  std::vector<ReportRuleSet> ruleSets;
  std::vector<std::string> categories;
  std::string targetName;
  std::vector<std::vector<double>> costMatrix;  // empty: none
  bool decisionList = false;

  // `model` must have been prepared for scoring.
  static ReportModel FromModel(const KVZantor_931::RuleSetModel& model);

  // The rule set of global rule index `rule`.
  int RuleSetOf(std::uint32_t rule) const { return rules[rule].model; }
  bool Votes() const { return ruleSets.size() >= 2 && !decisionList; }
};

}  // namespace ruleset_report

#endif  // REPORT_REPORT_MODEL_H_
