// OutcomeIndex: the target index (CoverageCounts) of a true-outcome text:
// -1 for an empty cell, the position of the category it names, or the
// index of "another value". A text names a category when it is written the
// same, or, for numeric texts, when the numbers are equal ("1.0" and "1").
#ifndef REPORT_OUTCOME_INDEX_H_
#define REPORT_OUTCOME_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/report_model.h"

namespace ruleset_report {

class OutcomeIndex {
 public:
  explicit OutcomeIndex(const ReportModel& model);
  int Of(std::string_view text) const {
    if (text.empty()) return -1;
    // A text of no category's length, when no category is a number.
    if ((m_lengths & LengthBit(text.size())) == 0 && m_byNumber.empty()) return m_other;
    return OfAny(text);
  }

 private:
  static std::uint64_t LengthBit(std::size_t size) {
    return std::uint64_t{1} << (size < 63 ? size : 63);
  }
  int OfAny(std::string_view text) const;
  // The position of the first category written as `text`, or -1.
  int OfText(std::string_view text) const;

  std::vector<std::string> m_texts;
  // Bit n: some category is n bytes long (bit 63: 63 or more), so that
  // most texts that name none are told at once.
  std::uint64_t m_lengths = 0;
  // More than a few categories: an open-addressed table of positions + 1
  // (0: empty) by the texts' hashes, a power of two long.
  std::vector<std::pair<std::size_t, int>> m_table;
  std::vector<std::pair<double, int>> m_byNumber;
  int m_other = 0;
};

}  // namespace ruleset_report

#endif  // REPORT_OUTCOME_INDEX_H_
