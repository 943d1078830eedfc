/*
 * Finds the rule, default or cost matrix behind a case's final category. A model with one rule set
 * and no cost matrix takes a direct path, since that set's choice is already the final category;
 * with ranked rules Decide handles it inline, otherwise in DecideAny. Other models have their rule
 * sets' choices made again and compared with the final category.
 */
#include "report/case_decision.h"

#include "model/rule_set_model.h"

namespace ruleset_report {

using KVZantor_931::RuleSetModel;

CaseDecider::CaseDecider(const ReportModel& model)
    : m_model(model),
      m_chooser(model),
      m_direct(model.ruleSets.size() == 1 && model.costMatrix.empty()) {
  // Without rules the method stays kOther, for which DecideRanked reports the default.
  if (m_direct && model.ruleSets[0].hasRules) {
    const int method = model.ruleSets[0].method;
    m_directMethod = method == RuleSetModel::weightedSum ? kSum
                     : method == RuleSetModel::firstHit || method == RuleSetModel::weightedMax
                         ? kFirst
                         : kOther;
  }
  m_ranked = m_direct && m_chooser.Ranked();
}

CaseDecision CaseDecider::DecideAny(const std::uint32_t* fired, std::size_t firedCount,
                                    int position) {
  CaseDecision decision;
  const int sets = static_cast<int>(m_model.ruleSets.size());
  if (sets == 0) return decision;
  if (m_direct) {
    // The one rule set's choice is the final category: the deciding rule
    // is the heaviest fired rule of it (under firstHit the one listed),
    // or, with none fired, the default.
    decision.ruleSet = 0;
    if (firedCount == 0 || !m_model.ruleSets[0].hasRules) return decision;
    const int method = m_model.ruleSets[0].method;
    if (method == RuleSetModel::weightedSum) {
      // Only rules of the final category compete here; a negative result leaves the decision at
      // the default.
      decision.rule = m_chooser.HeaviestOf(position, fired, firedCount);
    } else if (method == RuleSetModel::firstHit || method == RuleSetModel::weightedMax) {
      // firstHit lists its one hit.
      decision.rule =
          firedCount == 1 ? static_cast<int>(fired[0]) : m_chooser.FirstOfGreatest(fired, firedCount);
    }
    if (decision.rule >= 0) decision.kind = CaseDecision::kRule;
    return decision;
  }
  const bool votes = m_model.Votes();
  // Only the last rule set matters unless the rule sets vote.
  int bestSet = -1;
  RuleSetChoice best;
  std::size_t at = 0;
  for (int set = 0; set < sets; ++set) {
    const ReportRuleSet& ruleSet = m_model.ruleSets[static_cast<std::size_t>(set)];
    // Splits the fired list by rule set in one pass, which relies on its ascending order: with
    // sets of rules 0 to 2 and 3 to 6, fired 1, 2, 5 gives 1, 2 to the first set and 5 to the
    // second. Skipped sets must still move `at` past their rules.
    const std::uint32_t end = ruleSet.firstRule + ruleSet.ruleCount;
    const std::size_t begin = at;
    while (at < firedCount && fired[at] < end) ++at;
    if (!votes && set + 1 < sets) continue;
    const RuleSetChoice choice = m_chooser.Choose(set, fired + begin, at - begin, true);
    if (!votes) {
      bestSet = set;
      best = choice;
    } else if (choice.position == position && (bestSet < 0 || choice.value > best.value)) {
      // The strict comparison keeps the earlier set on a tie: of matching sets with values 0.6,
      // 0.9 and 0.9 the second is taken.
      bestSet = set;
      best = choice;
    }
  }
  // No voting set chose the final category, or the last set of a decision list chose another one,
  // so the rule set stays -1.
  if (bestSet < 0 || best.position != position) {
    decision.kind = CaseDecision::kCost;
    return decision;
  }
  decision.ruleSet = bestSet;
  if (best.rule >= 0) {
    decision.kind = CaseDecision::kRule;
    decision.rule = best.rule;
  } else if (best.byCost) {
    decision.kind = CaseDecision::kCost;
  } else {
    decision.kind = CaseDecision::kDefault;
  }
  return decision;
}

}  // namespace ruleset_report
