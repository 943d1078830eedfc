// CaseDecider: which rule a scored case's result comes from, worked out
// from what the batch entry answers (the fired rules and the final
// category) and the model's rules. Each rule set's own choice, with the
// cost matrix, is made again over its fired rules (RuleSetChooser): its
// rule decides, or with no fired rule its default. Of several voting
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
#include "report/rule_set_choice.h"

// Taken into the caller's loop (the counter's, a case at a time).
#if defined(__GNUC__)
#define RULESET_REPORT_INLINE inline __attribute__((always_inline))
#else
#define RULESET_REPORT_INLINE inline
#endif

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
  CaseDecision Decide(const std::uint32_t* fired, std::size_t firedCount, int position) {
    return Decide(fired, firedCount, position, [](std::uint32_t) {});
  }
  // The same, calling visit(rule) for each fired rule, in the decision's
  // own pass over them where it makes one.
  template <class Visit>
  RULESET_REPORT_INLINE CaseDecision Decide(const std::uint32_t* fired, std::size_t firedCount,
                                            int position, Visit&& visit) {
    if (m_ranked) return DecideRanked(fired, firedCount, position, visit);
    for (std::size_t i = 0; i < firedCount; ++i) visit(fired[i]);
    return DecideAny(fired, firedCount, position);
  }

 private:
  static constexpr std::uint32_t kNoRank = RuleSetChooser::kNoRank;

  // One rule set without a cost matrix, its rules ranked (here, so that
  // the counter's loop takes it in): the deciding rule is the first of
  // the greatest weight, under weightedSum among the rules of the final
  // category; with none fired, the default.
  template <class Visit>
  RULESET_REPORT_INLINE CaseDecision DecideRanked(const std::uint32_t* fired,
                                                  std::size_t firedCount, int position,
                                                  Visit& visit) {
    CaseDecision decision;
    decision.ruleSet = 0;
    if (m_directMethod == kOther) {
      for (std::size_t i = 0; i < firedCount; ++i) visit(fired[i]);
      return decision;
    }
    if (firedCount == 0) return decision;
    const std::uint64_t* const keys = m_chooser.RankKeys();
    std::uint64_t best = ~std::uint64_t{0};
    if (m_directMethod == kSum) {
      // A rule of the category keeps its rank, one of another category
      // gets its category's bits above it and so comes after every rank.
      const std::uint64_t wanted = std::uint64_t{static_cast<std::uint32_t>(position)} << 32;
      for (std::size_t i = 0; i < firedCount; ++i) {
        const std::uint32_t r = fired[i];
        visit(r);
        const std::uint64_t key = keys[r] ^ wanted;
        best = key < best ? key : best;
      }
      if (best >= kNoRank) return decision;
    } else {
      // firstHit lists its one hit.
      for (std::size_t i = 0; i < firedCount; ++i) {
        const std::uint32_t r = fired[i];
        visit(r);
        const std::uint64_t rank = keys[r] & kNoRank;
        best = rank < best ? rank : best;
      }
    }
    decision.kind = CaseDecision::kRule;
    decision.rule = static_cast<int>(m_chooser.RankedRule(static_cast<std::size_t>(best)));
    return decision;
  }
  CaseDecision DecideAny(const std::uint32_t* fired, std::size_t firedCount, int position);

  const ReportModel& m_model;
  RuleSetChooser m_chooser;
  // One rule set without a cost matrix: its choice is the final category,
  // so only the deciding rule is looked for.
  bool m_direct = false;
  // The one rule set's method, when m_direct.
  enum DirectMethod { kOther, kFirst, kSum };
  DirectMethod m_directMethod = kOther;
  // m_direct with the rules ranked (RuleSetChooser::Ranked).
  bool m_ranked = false;
};

}  // namespace ruleset_report

#endif  // REPORT_CASE_DECISION_H_
