// OutcomeIndex: the target index (CoverageCounts) of a true-outcome text:
// -1 for an empty cell, the position of the category it names, or the
// index of "another value". A text names a category when it is written the
// same, or, for numeric texts, when the numbers are equal ("1.0" and "1").
#ifndef REPORT_OUTCOME_INDEX_H_
#define REPORT_OUTCOME_INDEX_H_

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/report_model.h"

namespace ruleset_report {

class OutcomeIndex {
 public:
  explicit OutcomeIndex(const ReportModel& model);
  int Of(std::string_view text) const;

 private:
  // A few categories are compared in turn, more looked up.
  std::vector<std::string> m_texts;
  std::unordered_map<std::string, int> m_byText;
  std::vector<std::pair<double, int>> m_byNumber;
  int m_other = 0;
};

}  // namespace ruleset_report

#endif  // REPORT_OUTCOME_INDEX_H_
