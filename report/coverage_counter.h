// CoverageCounter: counts scored cases into a CoverageCounts, one case at
// a time, from what the batch entry answers for it. One counter per
// worker; their counts are merged at the end (CoverageCounts::Merge).
#ifndef REPORT_COVERAGE_COUNTER_H_
#define REPORT_COVERAGE_COUNTER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "report/case_decision.h"
#include "report/coverage_counts.h"
#include "report/report_model.h"

namespace ruleset_report {

class CoverageCounter {
 public:
  // `model` must outlive the counter.
  explicit CoverageCounter(const ReportModel& model);

  // One case: its fired rules (global indexes, rule set after rule set),
  // its category position (-1: none), its confidence (negative: none) and
  // its target index (CoverageCounts: -1 unknown).
  void Add(const std::uint32_t* fired, std::size_t firedCount, int position, double confidence,
           int target);

  // One case that got no result for an invalid value.
  void AddInvalid() { ++m_counts.invalid; }

  // Adds counts of the same model made by another counter, which may have
  // run in another process (CoverageCounts::Merge).
  void Merge(const CoverageCounts& other) { m_counts.Merge(other); }

  const CoverageCounts& GetCounts() const { return m_counts; }

 private:
  const ReportModel& m_model;
  std::vector<int> m_categories;  // of each rule
  CaseDecider m_decider;
  CoverageCounts m_counts;
};

}  // namespace ruleset_report

#endif  // REPORT_COVERAGE_COUNTER_H_
