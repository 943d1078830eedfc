// CoverageCounter: counts scored cases into a CoverageCounts, a chunk of
// cases at a time, from what the batch entry answers for them. One counter
// per worker; their counts are merged at the end (CoverageCounts::Merge).
//
// The counts of each rule are kept in flat arrays while cases are added,
// one increment a fired rule: by the case's target index when the rules
// times the target indexes are few enough (the category that is right for
// a rule is then known at the end), else by whether the target is known
// and is the rule's category. They are added into the CoverageCounts when
// the counts are asked for.
#ifndef REPORT_COVERAGE_COUNTER_H_
#define REPORT_COVERAGE_COUNTER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "report/case_decision.h"
#include "report/coverage_counts.h"
#include "report/report_model.h"

namespace ruleset_report {

// Cases 0 .. count: case i fired rules fired[offsets[i] .. offsets[i + 1])
// (global indexes, rule set after rule set, each in rule order), got
// category position positions[i] (-1: none) and confidence confidences[i]
// (negative: none). `targets` is null (no outcome known) or holds each
// case's target index (CoverageCounts: -1 unknown); `invalid` is null or
// marks a case that got no result for an invalid value (>= 0).
struct CaseChunk {
  const std::uint32_t* offsets = nullptr;
  const std::uint32_t* fired = nullptr;
  const int* positions = nullptr;
  const double* confidences = nullptr;
  const int* targets = nullptr;
  const int* invalid = nullptr;
  std::size_t count = 0;
};

class CoverageCounter {
 public:
  // The most rules times target indexes counted by target index (4 MiB of
  // counts).
  static constexpr std::size_t kByTargetLimit = std::size_t{1} << 19;

  // `model` must outlive the counter. `byTargetLimit` is for tests.
  explicit CoverageCounter(const ReportModel& model, std::size_t byTargetLimit = kByTargetLimit);

  void Add(const CaseChunk& chunk);

  // One case: its fired rules (global indexes, rule set after rule set),
  // its category position (-1: none), its confidence (negative: none) and
  // its target index (CoverageCounts: -1 unknown).
  void Add(const std::uint32_t* fired, std::size_t firedCount, int position, double confidence,
           int target);

  // One case that got no result for an invalid value.
  void AddInvalid() { ++m_counts.invalid; }

  // Adds counts of the same model made by another counter, which may have
  // run in another process (CoverageCounts::Merge).
  void Merge(const CoverageCounts& other);

  // Not while another thread adds cases to this counter.
  const CoverageCounts& GetCounts() const;

 private:
  template <bool kByTarget>
  void AddCases(const CaseChunk& chunk);
  // Adds the flat arrays' counts into m_counts and clears them.
  void Fold() const;

  std::vector<int> m_categories;  // of each rule
  std::size_t m_categoryCount = 0;
  bool m_byTarget = false;
  // Per rule, m_slots entries: by target index + 1 (m_byTarget), else
  // 0 unknown, 1 known and another category, 2 known and the rule's.
  std::size_t m_slots = 3;
  mutable std::vector<std::uint64_t> m_fired;
  // Per rule: 0 unknown, 1 known and wrong, 2 known and right.
  mutable std::vector<std::uint64_t> m_decided;
  // [target index][prediction index], as CoverageCounts::confusion.
  mutable std::vector<std::uint64_t> m_confusion;
  CaseDecider m_decider;
  mutable CoverageCounts m_counts;
};

}  // namespace ruleset_report

#endif  // REPORT_COVERAGE_COUNTER_H_
