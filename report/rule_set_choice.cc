/*
 * Works out which category and rule a rule set answers from the rules that fired. The constructor
 * sorts the rules by weight once and packs category and rank into one key per rule, so that the
 * searches for the heaviest rule become a minimum over integers. When the weights cannot be
 * ranked, the same searches compare the weights themselves. Choose handles the default first, then
 * the two methods that pick a single rule, then the weighted sum, which adds up in m_weights and
 * finally asks HeaviestOf for the rule to name.
 */
#include "report/rule_set_choice.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "model/category_choice.h"
#include "model/rule_set_model.h"

namespace ruleset_report {

using KVZantor_931::RuleSetModel;

RuleSetChooser::RuleSetChooser(const ReportModel& model)
    : m_model(model), m_weights(model.categories.size(), 0.0) {
  for (const ReportRule& rule : model.rules) {
    m_categories.push_back(rule.category);
    m_ruleWeights.push_back(rule.weight);
  }
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  const std::size_t rules = model.rules.size();
  // NaN fails this comparison as minus infinity does, so either one turns ranking off. The bound
  // on the number of rules keeps every rank below kNoRank, which marks "none".
  m_ranked = rules < kNoRank &&
             std::all_of(m_ruleWeights.begin(), m_ruleWeights.end(),
                         [](double w) { return w > kNone; });
  if (!m_ranked) return;
  m_rankedRules.resize(rules);
  for (std::size_t r = 0; r < rules; ++r) m_rankedRules[r] = static_cast<std::uint32_t>(r);
  // Stable, so equal weights stay in rule order: weights 0.5, 0.9, 0.9 give the order 1, 2, 0, and
  // rule 1 has rank 0.
  std::stable_sort(m_rankedRules.begin(), m_rankedRules.end(),
                   [this](std::uint32_t a, std::uint32_t b) {
                     return m_ruleWeights[a] > m_ruleWeights[b];
                   });
  m_rankKeys.resize(rules);
  for (std::size_t rank = 0; rank < rules; ++rank) {
    const std::uint32_t r = m_rankedRules[rank];
    // Category 2 with rank 5 gives 0x0000000200000005. A category of -1 becomes 0xFFFFFFFF in the
    // high half.
    m_rankKeys[r] = (std::uint64_t{static_cast<std::uint32_t>(m_categories[r])} << 32) | rank;
  }
}

int RuleSetChooser::FirstOfGreatest(const std::uint32_t* fired, std::size_t count) const {
  if (m_ranked) {
    std::uint32_t best = kNoRank;
    for (std::size_t i = 0; i < count; ++i) {
      // The cast drops the category half and leaves the rank. With count 0, best would stay
      // kNoRank, which is no index into m_rankedRules; Choose answers the default before it gets
      // here.
      best = std::min(best, static_cast<std::uint32_t>(m_rankKeys[fired[i]]));
    }
    return static_cast<int>(m_rankedRules[best]);
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < count; ++i) {
    // Strictly greater, so the earlier rule keeps its place on a tie, as with the ranks.
    if (m_ruleWeights[fired[i]] > m_ruleWeights[fired[best]]) best = i;
  }
  return static_cast<int>(fired[best]);
}

int RuleSetChooser::HeaviestOf(int position, const std::uint32_t* fired, std::size_t count) const {
  if (m_ranked) {
    // The least rank among the rules of the category; a rule of another
    // category ranks last (chosen without a branch).
    const std::uint64_t wanted = static_cast<std::uint32_t>(position);
    std::uint32_t best = kNoRank;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t key = m_rankKeys[fired[i]];
      const std::uint32_t rank = (key >> 32) == wanted ? static_cast<std::uint32_t>(key) : kNoRank;
      best = std::min(best, rank);
    }
    return best == kNoRank ? -1 : static_cast<int>(m_rankedRules[best]);
  }
  // Without branches on the rules' categories, which vary from case to
  // case (a branch mispredicted on most cases): a rule of another category
  // weighs minus infinity.
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  int best = -1;
  double weight = kNone;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t r = fired[i];
    // The weight or minus infinity, chosen by a mask (compilers branch on
    // a conditional here).
    const std::uint64_t mask = 0 - static_cast<std::uint64_t>(m_categories[r] == position);
    std::uint64_t own = 0;
    std::uint64_t none = 0;
    // memcpy reads the bits of the doubles without breaking the aliasing rules. The mask is all
    // ones for a matching category and zero otherwise, so exactly one of the two patterns passes.
    std::memcpy(&own, &m_ruleWeights[r], sizeof own);
    std::memcpy(&none, &kNone, sizeof none);
    const std::uint64_t chosen = (own & mask) | (none & ~mask);
    double w = 0.0;
    std::memcpy(&w, &chosen, sizeof w);
    // Minus infinity is not greater than the starting weight, so best stays -1 when no rule of the
    // category fired.
    const bool heavier = w > weight;
    weight = heavier ? w : weight;
    best = heavier ? static_cast<int>(r) : best;
  }
  return best;
}

RuleSetChoice RuleSetChooser::Choose(int set, const std::uint32_t* fired, std::size_t count,
                                     bool withCost) {
  const ReportRuleSet& ruleSet = m_model.ruleSets[static_cast<std::size_t>(set)];
  RuleSetChoice choice;
  // Must come before the other branches: they read fired[0] or divide by count.
  if (!ruleSet.hasRules || count == 0) {
    choice.position = ruleSet.defaultPosition;
    choice.value = ruleSet.defaultConfidence;
    choice.defaulted = true;
    return choice;
  }
  if (ruleSet.method == RuleSetModel::firstHit || ruleSet.method == RuleSetModel::weightedMax) {
    // firstHit lists its first hit only, so both take the first of the
    // greatest weight.
    const int best = count == 1 ? static_cast<int>(fired[0]) : FirstOfGreatest(fired, count);
    const ReportRule& rule = m_model.rules[static_cast<std::size_t>(best)];
    choice.position = rule.category;
    choice.value = rule.confidence;
    choice.rule = best;
    return choice;
  }
  // Any other method yields the empty choice, with position and rule at -1.
  if (ruleSet.method != RuleSetModel::weightedSum) return choice;
  // The sums are a member reused from call to call, so those of the previous case have to be
  // cleared.
  std::fill(m_weights.begin(), m_weights.end(), 0.0);
  const std::size_t categories = m_weights.size();
  double best = 0.0;
  int position = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int category = m_categories[fired[i]];
    // A rule without a valid category adds to no sum, yet it still counts in the divisor below.
    if (category < 0 || static_cast<std::size_t>(category) >= categories) continue;
    // Compared after each addition: 0.4 for category 0, then 0.3 and 0.3 for category 1, moves
    // position to 1 when its sum reaches 0.6. An equal sum does not move it.
    const double sum = (m_weights[static_cast<std::size_t>(category)] += m_ruleWeights[fired[i]]);
    if (sum > best) {
      best = sum;
      position = category;
    }
  }
  double value = 0.0;
  // Kept from before the cost step, to tell afterwards whether the costs changed the category.
  const int greatest = position;
  if (withCost && !m_model.costMatrix.empty()) {
    KVZantor_931::ChooseLeastCostCategory(m_model.costMatrix,
                                          static_cast<int>(m_model.categories.size()),
                                          m_weights.data(), categories, position, value);
  }
  choice.position = position;
  // With the sums above, 0.6 over 3 fired rules gives 0.2. A negative position turns into a huge
  // unsigned number, fails the test and gives 0.
  choice.value = static_cast<std::size_t>(position) < categories
                     ? m_weights[static_cast<std::size_t>(position)] / static_cast<double>(count)
                     : 0.0;
  // Can be -1 when the costs chose a category for which no rule fired.
  choice.rule = HeaviestOf(position, fired, count);
  choice.byCost = position != greatest;
  return choice;
}

}  // namespace ruleset_report
