// Coverage counts as bytes, to travel between processes (a partition's
// counts from a worker to the client) and be merged there. The bytes carry
// a format version and the key of the model they were counted for: its
// sizes (rules, categories, rule sets, calibration bins) and a digest of
// what decides a case (rule identifiers, categories, rule sets, weights,
// confidences, cost matrix). Counts of another model are refused.
//
// Every number is written as 8 bytes, least significant first, whatever
// the machine.
#ifndef REPORT_COVERAGE_BYTES_H_
#define REPORT_COVERAGE_BYTES_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "report/coverage_counts.h"
#include "report/report_model.h"

namespace ruleset_report {

// Bytes that cannot be read as counts, or counts of another model.
class CoverageBytesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CoverageKey {
  std::uint64_t rules = 0;
  std::uint64_t categories = 0;
  std::uint64_t ruleSets = 0;
  std::uint64_t calibrationBins = 0;
  std::uint64_t digest = 0;

  static CoverageKey Of(const ReportModel& model);
  bool operator==(const CoverageKey& other) const;
  bool operator!=(const CoverageKey& other) const { return !(*this == other); }
  // "12 rules, 3 categories, 1 rule set".
  std::string Describe() const;
};

// The version EncodeCoverage writes and DecodeCoverage reads.
constexpr std::uint32_t kCoverageBytesVersion = 1;

// `counts` must be sized for the model of `key`.
std::string EncodeCoverage(const CoverageKey& key, const CoverageCounts& counts);

// The key and counts of `bytes`; CoverageBytesError when they are not
// counts, of another format version, or cut short.
void DecodeCoverage(std::string_view bytes, CoverageKey& key, CoverageCounts& counts);

// CoverageBytesError unless counts of `given` can be merged into counts
// of `expected`.
void CheckSameModel(const CoverageKey& expected, const CoverageKey& given);

}  // namespace ruleset_report

#endif  // REPORT_COVERAGE_BYTES_H_
