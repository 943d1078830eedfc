// CaseDecider: which rule a scored case's result comes from, worked out
// from what the batch entry answers (the fired rules and the final
// category) and the model's rules. Each rule set's own choice is made
// again over its fired rules as its selection method makes it:
//   firstHit     the first rule that fired (the only one the engine lists);
//   weightedMax  the first fired rule of the greatest weight;
//   weightedSum  the heaviest fired rule (the first on a tie) of the
//                category the weight sums, and the cost matrix if any, chose.
// A rule set with no fired rule answers its default. Of several voting
// rule sets, the one that decided is the first of the greatest value among
// those whose own category is the final one; when none of them chose it,
// the cost matrix did. A decision list's last rule set decides.
//
// Threads: one decider per thread (it keeps working space).
#ifndef REPORT_CASE_DECISION_H_
#define REPORT_CASE_DECISION_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "report/report_model.h"

namespace ruleset_report {

struct CaseDecision {
  enum Kind { kRule, kDefault, kCost };
  Kind kind = kDefault;
  int ruleSet = -1;  // the deciding rule set; -1 when the cost matrix decided
  int rule = -1;     // kRule: the global index of the deciding rule
};

class CaseDecider {
 public:
  // `model` must outlive the decider.
  explicit CaseDecider(const ReportModel& model);

  // `fired` lists the case's fired rules (global indexes, rule set after
  // rule set, each in rule order, as the batch entry lists them);
  // `position` is its final category, -1 for none.
  CaseDecision Decide(const std::uint32_t* fired, std::size_t firedCount, int position);

 private:
  struct Choice {
    int position = -1;
    double value = 0.0;
    int rule = -1;         // -1: no rule of the category fired
    bool byCost = false;   // the cost matrix moved the category
  };
  // Rule set `set`'s own choice over its fired rules fired[0 .. count).
  Choice ChooseInSet(int set, const std::uint32_t* fired, std::size_t count);
  // The heaviest of fired[0 .. count) whose category is `position` (the
  // first on a tie), or -1.
  int HeaviestOf(int position, const std::uint32_t* fired, std::size_t count) const;
  // The first of the greatest weight of fired[0 .. count), count > 0.
  int FirstOfGreatest(const std::uint32_t* fired, std::size_t count) const;

  const ReportModel& m_model;
  // Of each rule, side by side: what the choice reads.
  std::vector<int> m_categories;
  std::vector<double> m_ruleWeights;
  std::vector<double> m_weights;  // per category
  // Of each rule: its category (as unsigned) in the high half and in the
  // low half its rank by weight, heaviest first and equal weights in rule
  // order, so that over fired rules (listed in rule order) the least rank
  // is the first of the greatest weight; and the rule of each rank. Only
  // when no weight is NaN or minus infinity (m_ranked), which the
  // comparisons of weights would treat otherwise.
  std::vector<std::uint64_t> m_rankKeys;
  std::vector<std::uint32_t> m_rankedRules;
  bool m_ranked = false;
  // One rule set without a cost matrix: its choice is the final category,
  // so only the deciding rule is looked for.
  bool m_direct = false;
};

}  // namespace ruleset_report

#endif  // REPORT_CASE_DECISION_H_
