/*
 * Counts scored cases into the totals a coverage report needs. Both forms of Add end in AddCases,
 * which puts the per-rule and target-by-prediction counts into flat arrays and the other totals
 * straight into m_counts. Fold later adds the arrays into m_counts and zeroes them, so it can run
 * repeatedly without counting a case twice. Merge and GetCounts fold first; GetCounts therefore
 * writes to mutable members although it is const.
 */
#include "report/coverage_counter.h"

#include <algorithm>
#include <cmath>

namespace ruleset_report {

CoverageCounter::CoverageCounter(const ReportModel& model, std::size_t byTargetLimit)
    : m_categoryCount(model.categories.size()),
      m_decider(model),
      m_counts(model) {
  for (const ReportRule& rule : model.rules) m_categories.push_back(rule.category);
  // Target indexes -1 .. the number of categories.
  const std::size_t targets = m_categoryCount + 2;
  const std::size_t rules = model.rules.size();
  // Dividing the limit, not multiplying the two sizes, keeps the test free of overflow, and the
  // zero check guards the division. With the default limit of 524288 and 1000 rules the quotient
  // is 524, so up to 522 categories are counted by target index.
  m_byTarget = rules == 0 || targets <= byTargetLimit / rules;
  m_slots = m_byTarget ? targets : 3;
  m_fired.assign(rules * m_slots, 0);
  m_decided.assign(rules * 3, 0);
  m_confusion.assign((m_categoryCount + 1) * (m_categoryCount + 1), 0);
}

void CoverageCounter::Add(const CaseChunk& chunk) {
  if (m_byTarget) {
    AddCases<true>(chunk);
  } else {
    AddCases<false>(chunk);
  }
}

// Wraps the case as a chunk of one. The chunk points at this call's own parameters and local
// offsets, so it must not be kept after the inner Add returns.
void CoverageCounter::Add(const std::uint32_t* fired, std::size_t firedCount, int position,
                          double confidence, int target) {
  const std::uint32_t offsets[2] = {0, static_cast<std::uint32_t>(firedCount)};
  CaseChunk chunk;
  chunk.offsets = offsets;
  chunk.fired = fired;
  chunk.positions = &position;
  chunk.confidences = &confidence;
  chunk.targets = &target;
  chunk.count = 1;
  Add(chunk);
}

// The slot layout is a template parameter, so the callback run for fired rules needs no branch on
// it.
template <bool kByTarget>
void CoverageCounter::AddCases(const CaseChunk& chunk) {
  CoverageCounts& c = m_counts;
  const std::size_t categories = m_categoryCount;
  const std::size_t slots = m_slots;
  std::uint64_t* const firedAt = m_fired.data();
  std::uint64_t* const decidedAt = m_decided.data();
  const int* const ruleCategories = m_categories.data();
  for (std::size_t i = 0; i < chunk.count; ++i) {
    // Skipped before the other counters are touched, so an invalid case appears in no total but
    // this one.
    if (chunk.invalid != nullptr && chunk.invalid[i] >= 0) {
      ++c.invalid;
      continue;
    }
    const int position = chunk.positions[i];
    const int target = chunk.targets != nullptr ? chunk.targets[i] : -1;
    const bool known = target >= 0;
    // A position outside the category list, -1 included, goes to the extra last entry that stands
    // for no prediction.
    const std::size_t predictedAt =
        position >= 0 && static_cast<std::size_t>(position) < categories
            ? static_cast<std::size_t>(position)
            : categories;
    // The bound on predictedAt matters: a case without a prediction and a target that is another
    // value both have the index `categories`, and would otherwise compare as right.
    const bool right =
        known && predictedAt < categories && static_cast<int>(predictedAt) == target;
    ++c.cases;
    ++c.predicted[predictedAt];
    const std::uint32_t* const fired = chunk.fired + chunk.offsets[i];
    const std::size_t firedCount = chunk.offsets[i + 1] - chunk.offsets[i];
    // Shifts the target by one so that -1 lands in slot 0. With 3 categories there are 5 slots a
    // rule; target 2 and rule 4 give element 4 * 5 + 3 = 23. A target above the number of
    // categories would run into the next rule's slots.
    std::uint64_t* const at = firedAt + static_cast<std::size_t>(target + 1);
    const auto knownSlot = static_cast<std::size_t>(known);
    const CaseDecision decision =
        m_decider.Decide(fired, firedCount, position, [&](std::uint32_t r) {
          if constexpr (kByTarget) {
            ++at[r * slots];
          } else {
            // The mask with knownSlot keeps an unknown target in slot 0 even for a rule whose
            // category is also -1.
            const std::size_t slot = knownSlot + (knownSlot & (ruleCategories[r] == target));
            ++firedAt[r * slots + slot];
          }
        });
    switch (decision.kind) {
      case CaseDecision::kRule:
        // right implies known: 0 unknown, 1 known and wrong, 2 right.
        ++decidedAt[static_cast<std::size_t>(decision.rule) * 3 + static_cast<std::size_t>(known) +
                    static_cast<std::size_t>(right)];
        ++c.setDecidedByRule[static_cast<std::size_t>(decision.ruleSet)];
        break;
      case CaseDecision::kDefault:
        ++c.defaultDecided;
        if (decision.ruleSet >= 0) {
          ++c.setDecidedByDefault[static_cast<std::size_t>(decision.ruleSet)];
        }
        break;
      case CaseDecision::kCost:
        ++c.costDecided;
        break;
    }
    if (!known) continue;
    ++c.casesKnown;
    c.correct += static_cast<std::uint64_t>(right);
    const std::size_t targetAt = std::min(static_cast<std::size_t>(target), categories);
    ++m_confusion[targetAt * (categories + 1) + predictedAt];
    const double confidence = chunk.confidences[i];
    // A negative confidence means none was given, and NaN fails the comparison too.
    if (confidence >= 0.0 && std::isfinite(confidence)) {
      // 0.37 goes to bin 3. Exactly 1.0 would give 10, so the index is capped at 9.
      const double clamped = std::min(confidence, 1.0);
      const auto bin = std::min(static_cast<std::size_t>(clamped * CoverageCounts::kCalibrationBins),
                                CoverageCounts::kCalibrationBins - 1);
      CalibrationBin& b = c.calibration[bin];
      ++b.cases;
      b.correct += static_cast<std::uint64_t>(right);
      b.confidenceSum += confidence;
    }
  }
}

void CoverageCounter::Fold() const {
  const std::size_t categories = m_categoryCount;
  const std::size_t slots = m_slots;
  for (std::size_t r = 0; r < m_counts.rules.size(); ++r) {
    RuleCounts& rule = m_counts.rules[r];
    std::uint64_t* const fired = m_fired.data() + r * slots;
    std::uint64_t known = 0;
    // Slot 0 holds the firings with an unknown target in both layouts, so the sum of the others is
    // the known ones.
    for (std::size_t s = 1; s < slots; ++s) known += fired[s];
    std::uint64_t correct = 0;
    if (m_byTarget) {
      // The rule's category as a target index, + 1 (a category outside
      // the list is no target's).
      const int category = m_categories[r];
      if (category >= 0 && static_cast<std::size_t>(category) <= categories) {
        correct = fired[static_cast<std::size_t>(category) + 1];
      }
    } else {
      correct = fired[2];
    }
    rule.fired += fired[0] + known;
    rule.firedKnown += known;
    rule.firedCorrect += correct;
    std::fill(fired, fired + slots, 0);
    std::uint64_t* const decided = m_decided.data() + r * 3;
    rule.decided += decided[0] + decided[1] + decided[2];
    rule.decidedKnown += decided[1] + decided[2];
    rule.decidedCorrect += decided[2];
    std::fill(decided, decided + 3, 0);
  }
  for (std::size_t t = 0; t <= categories && t < m_counts.confusion.size(); ++t) {
    for (std::size_t p = 0; p <= categories && p < m_counts.confusion[t].size(); ++p) {
      std::uint64_t& n = m_confusion[t * (categories + 1) + p];
      m_counts.confusion[t][p] += n;
      n = 0;
    }
  }
}

void CoverageCounter::Merge(const CoverageCounts& other) {
  Fold();
  m_counts.Merge(other);
}

const CoverageCounts& CoverageCounter::GetCounts() const {
  Fold();
  return m_counts;
}

}  // namespace ruleset_report
