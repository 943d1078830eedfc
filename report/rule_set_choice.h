// RuleSetChooser: one rule set's own choice over its fired rules, as its
// selection method makes it, worked out again from what the batch entry
// answers (the fired rules) and the model's rules:
//   firstHit     the first rule that fired (the only one the engine lists);
//   weightedMax  the first fired rule of the greatest weight;
//   weightedSum  the category whose weights add up most (the first to get
//                there on a tie; the first category when no sum is above
//                zero), or, when asked, the least-cost category over the
//                sums; its value its sum over the number of fired rules;
//                its rule the heaviest fired rule (the first on a tie) of
//                that category.
// A rule set with no fired rule answers its default. The coverage report's
// deciding rule and the output fields' entityId take the choice with the
// cost matrix, the confidence of one category without it.
//
// Threads: one chooser per thread (it keeps working space).
#ifndef REPORT_RULE_SET_CHOICE_H_
#define REPORT_RULE_SET_CHOICE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "report/report_model.h"

namespace ruleset_report {

struct RuleSetChoice {
  int position = -1;
  double value = 0.0;
  int rule = -1;           // -1: no rule of the category fired
  bool byCost = false;     // the cost matrix moved the category
  bool defaulted = false;  // no rule fired: the rule set's default
};

class RuleSetChooser {
 public:
  static constexpr std::uint32_t kNoRank = 0xFFFFFFFFu;

  // `model` must outlive the chooser.
  explicit RuleSetChooser(const ReportModel& model);

  // Rule set `set`'s choice over its fired rules fired[0 .. count), in
  // rule order; `withCost`: the model's cost matrix, if any, moves a
  // weightedSum category.
  RuleSetChoice Choose(int set, const std::uint32_t* fired, std::size_t count, bool withCost);

  // The heaviest of fired[0 .. count) whose category is `position` (the
  // first on a tie), or -1.
  int HeaviestOf(int position, const std::uint32_t* fired, std::size_t count) const;
  // The first of the greatest weight of fired[0 .. count), count > 0.
  int FirstOfGreatest(const std::uint32_t* fired, std::size_t count) const;

  // Of each rule: its category (as unsigned) in the high half and in the
  // low half its rank by weight, heaviest first and equal weights in rule
  // order, so that over fired rules (listed in rule order) the least rank
  // is the first of the greatest weight. Only when Ranked(): no weight is
  // NaN or minus infinity, which the comparisons of weights would treat
  // otherwise.
  bool Ranked() const { return m_ranked; }
  const std::uint64_t* RankKeys() const { return m_rankKeys.data(); }
  // The rule of rank `rank`.
  std::uint32_t RankedRule(std::size_t rank) const { return m_rankedRules[rank]; }

 private:
  const ReportModel& m_model;
  // Of each rule, side by side: what the choice reads.
  std::vector<int> m_categories;
  std::vector<double> m_ruleWeights;
  std::vector<double> m_weights;  // per category
  std::vector<std::uint64_t> m_rankKeys;
  std::vector<std::uint32_t> m_rankedRules;
  bool m_ranked = false;
};

}  // namespace ruleset_report

#endif  // REPORT_RULE_SET_CHOICE_H_
