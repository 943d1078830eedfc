// SvgChart: the inline SVG charts of the HTML report. Every chart carries
// a <title> (its text equivalent for readers that do not see it), axis
// labels, and a <title> on each mark with its numbers; colours come from
// the page's style classes, so a chart follows the light or dark scheme.
#ifndef REPORT_SVG_CHART_H_
#define REPORT_SVG_CHART_H_

#include <string>
#include <vector>

namespace ruleset_report {

struct Bar {
  std::string label;
  double value = 0.0;
  bool folded = false;  // stands for several items (drawn apart)
};

// Horizontal bars, one per entry, in the order given.
std::string HorizontalBarChart(const std::string& id, const std::string& title,
                               const std::string& valueAxis, const std::string& categoryAxis,
                               const std::vector<Bar>& bars);

// A grid of counts, rows[i][j] for row label i and column label j, each
// cell shaded by its share of its row.
std::string HeatMap(const std::string& id, const std::string& title, const std::string& rowAxis,
                    const std::string& columnAxis, const std::vector<std::string>& rowLabels,
                    const std::vector<std::string>& columnLabels,
                    const std::vector<std::vector<double>>& cells);

struct CalibrationPoint {
  double stated = 0.0;    // mean stated confidence of the bin
  double observed = 0.0;  // share correct
  double cases = 0.0;
};

// Stated confidence against observed share correct, with the diagonal.
std::string CalibrationChart(const std::string& id, const std::string& title,
                             const std::vector<CalibrationPoint>& points);

}  // namespace ruleset_report

#endif  // REPORT_SVG_CHART_H_
