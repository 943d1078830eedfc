// WriteReportHtml: the coverage report as one self-contained HTML page:
// its styles, its script and its charts (inline SVG) are in the page, so
// it opens without network access. It shows the summary, the charts, each
// with a table as its text equivalent, and the per-rule table; the parts
// about the true outcome only when the cases carried one, and the part
// about which rule set decided only for voting rule sets or a cost matrix.
// The page follows the reader's light or dark colour scheme.
#ifndef REPORT_REPORT_HTML_H_
#define REPORT_REPORT_HTML_H_

#include <string>

#include "report/coverage_counts.h"
#include "report/report_model.h"

namespace ruleset_report {

struct ReportSource {
  std::string modelName;    // the document, as the user named it
  std::string inputName;    // the cases
  std::string outcomeName;  // the column of the true outcome; empty: none
  bool standardMode = false;  // invalid values give invalid cases
};

std::string WriteReportHtml(const ReportModel& model, const CoverageCounts& counts,
                            const ReportSource& source);

}  // namespace ruleset_report

#endif  // REPORT_REPORT_HTML_H_
