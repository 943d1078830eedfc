/*
 * Builds each chart as a string holding one complete svg element. The three chart functions share
 * a pattern: fix the margins, derive the size from the data, let Open write the start tag and the
 * heading, append the shapes in drawing order and close the element. Later shapes cover earlier
 * ones, so the order of the appends matters. Labels and titles passed in go through EscapeHtml,
 * and colours are left to the page's styles through class names. Full labels and values are kept
 * in title elements, as the visible labels may be cut.
 */
#include "report/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/html_text.h"

namespace ruleset_report {

namespace {

// Coordinates need no more than a tenth of a unit, which keeps the markup short. snprintf cuts an
// overlong number at the end of the buffer.
std::string Num(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

// A value as a mark's title shows it: a whole number without decimals.
std::string ValueText(double value) {
  // The limit keeps the conversion to an unsigned integer in range and sends infinity to
  // NumberText, as the failed equality does for NaN. A negative whole number is shown as 0.
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    return CountText(static_cast<std::uint64_t>(value < 0 ? 0 : value));
  }
  return NumberText(value, 3);
}

// Leaves the element open: the caller must append the closing tag. The id also names the title
// element that aria-labelledby points to, so it has to be unique in the page. The visible heading
// sits at y 20, and the charts start their plots below it.
std::string Open(const std::string& id, const std::string& title, double width, double height) {
  return "<svg id=\"" + EscapeHtml(id) + "\" class=\"chart\" role=\"img\" aria-labelledby=\"" +
         EscapeHtml(id) + "-title\" viewBox=\"0 0 " + Num(width) + " " + Num(height) +
         "\" width=\"" + Num(width) + "\" height=\"" + Num(height) + "\"><title id=\"" +
         EscapeHtml(id) + "-title\">" + EscapeHtml(title) + "</title><text class=\"chart-title\" x=\"" +
         Num(width / 2) + "\" y=\"20\" text-anchor=\"middle\">" + EscapeHtml(title) + "</text>";
}

// Escapes the text only; anchor and cls go into the attributes as they are.
std::string Text(double x, double y, const std::string& text, const char* anchor,
                 const char* cls = "label") {
  return "<text class=\"" + std::string(cls) + "\" x=\"" + Num(x) + "\" y=\"" + Num(y) +
         "\" text-anchor=\"" + anchor + "\">" + EscapeHtml(text) + "</text>";
}

// A label cut to `most` characters, with an ellipsis.
std::string Cut(const std::string& label, std::size_t most) {
  // The length is counted in bytes, so a label with multibyte characters is cut earlier than its
  // visible length suggests.
  if (label.size() <= most) return label;
  // One place is given up for the ellipsis. The loop then steps back over UTF-8 continuation
  // bytes, so that no character is split. `most` must be at least 1, or the subtraction wraps
  // around.
  std::size_t end = most - 1;
  while (end > 0 && (static_cast<unsigned char>(label[end]) & 0xC0) == 0x80) --end;
  return label.substr(0, end) + "\u2026";
}

// A step of 1, 2 or 5 times a power of ten, at least 1, that splits
// [0, most] into at most four parts.
double TickStep(double most) {
  if (most <= 4.0) return 1.0;
  // For 37, rough is 9.25 and power is 1, so 10 is the first multiple that is large enough. For
  // 130, rough is 32.5 and power is 10, which gives 50.
  const double rough = most / 4.0;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= rough) return m * power;
  }
  // Covers rounding in log10 or pow that leaves even the last multiple short.
  return 10.0 * power;
}

}  // namespace

std::string HorizontalBarChart(const std::string& id, const std::string& title,
                               const std::string& valueAxis, const std::string& categoryAxis,
                               const std::vector<Bar>& bars) {
  constexpr double kLeft = 190, kRight = 70, kTop = 40, kRow = 22, kBottom = 50, kWidth = 640;
  const double plot = kWidth - kLeft - kRight;
  // An empty chart still gets the height of one row, so the axes keep their shape.
  const double height = kTop + kRow * static_cast<double>(std::max<std::size_t>(bars.size(), 1)) +
                        kBottom;
  double most = 0.0;
  for (const Bar& bar : bars) most = std::max(most, bar.value);
  const double step = TickStep(most);
  // The axis ends on a whole step, and at least one step from zero, so that the division below is
  // defined when all values are 0. A greatest value of 37 gives an axis to 40 and a scale of 380 /
  // 40 = 9.5 units per count.
  const double top = std::max(step, std::ceil(most / step) * step);
  const double scale = plot / top;
  std::string svg = Open(id, title, kWidth, height);
  const double axisY = height - kBottom;
  svg += "<line class=\"axis\" x1=\"" + Num(kLeft) + "\" y1=\"" + Num(kTop - 4) + "\" x2=\"" +
         Num(kLeft) + "\" y2=\"" + Num(axisY) + "\"/>";
  svg += "<line class=\"axis\" x1=\"" + Num(kLeft) + "\" y1=\"" + Num(axisY) + "\" x2=\"" +
         Num(kLeft + plot) + "\" y2=\"" + Num(axisY) + "\"/>";
  // The extra half step keeps the last tick if the repeated additions overshoot slightly.
  for (double tick = 0.0; tick <= top + step / 2; tick += step) {
    svg += Text(kLeft + tick * scale, axisY + 16, ValueText(tick), "middle", "tick");
  }
  svg += Text(kLeft + plot / 2, height - 10, valueAxis, "middle", "axis-label");
  // After the turn by -90 degrees a point (x, y) lands at (y, -x). The negative x therefore
  // centres the label along the axis, and y 14 is its distance from the left edge.
  svg += "<text class=\"axis-label\" transform=\"rotate(-90)\" x=\"" + Num(-(kTop + axisY) / 2) +
         "\" y=\"14\" text-anchor=\"middle\">" + EscapeHtml(categoryAxis) + "</text>";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const Bar& bar = bars[i];
    const double y = kTop + kRow * static_cast<double>(i);
    // A small positive value keeps a bar one unit wide, so it can be told from zero.
    const double width = std::max(bar.value * scale, bar.value > 0 ? 1.0 : 0.0);
    svg += "<g class=\"mark\"><title>" + EscapeHtml(bar.label) + ": " + ValueText(bar.value) +
           "</title>";
    svg += "<rect class=\"" + std::string(bar.folded ? "bar folded" : "bar") + "\" x=\"" +
           Num(kLeft) + "\" y=\"" + Num(y + 3) + "\" width=\"" + Num(width) + "\" height=\"" +
           Num(kRow - 6) + "\"/>";
    // Cut to fit the left margin; the title written above carries the whole label.
    svg += Text(kLeft - 6, y + kRow / 2 + 4, Cut(bar.label, 30), "end");
    svg += Text(kLeft + width + 4, y + kRow / 2 + 4, ValueText(bar.value), "start", "value");
    svg += "</g>";
  }
  svg += "</svg>";
  return svg;
}

std::string HeatMap(const std::string& id, const std::string& title, const std::string& rowAxis,
                    const std::string& columnAxis, const std::vector<std::string>& rowLabels,
                    const std::vector<std::string>& columnLabels,
                    const std::vector<std::vector<double>>& cells) {
  constexpr double kLeft = 150, kTop = 70, kCell = 52, kBottom = 20, kRight = 20;
  const double width = kLeft + kCell * static_cast<double>(columnLabels.size()) + kRight;
  const double height = kTop + kCell * static_cast<double>(rowLabels.size()) + kBottom;
  // A map with few columns would be too narrow for its heading, hence the least width.
  std::string svg = Open(id, title, std::max(width, 320.0), height);
  svg += Text(kLeft + kCell * static_cast<double>(columnLabels.size()) / 2, 38, columnAxis,
              "middle", "axis-label");
  svg += "<text class=\"axis-label\" transform=\"rotate(-90)\" x=\"" +
         Num(-(kTop + kCell * static_cast<double>(rowLabels.size()) / 2)) +
         "\" y=\"14\" text-anchor=\"middle\">" + EscapeHtml(rowAxis) + "</text>";
  for (std::size_t j = 0; j < columnLabels.size(); ++j) {
    svg += Text(kLeft + kCell * (static_cast<double>(j) + 0.5), kTop - 8, Cut(columnLabels[j], 7),
                "middle");
  }
  for (std::size_t i = 0; i < rowLabels.size(); ++i) {
    const double y = kTop + kCell * static_cast<double>(i);
    svg += Text(kLeft - 6, y + kCell / 2 + 4, Cut(rowLabels[i], 18), "end");
    double rowTotal = 0.0;
    // Shading is relative to the row, so rows with few cases show their pattern as clearly as rows
    // with many. `cells` must have a row for each row label.
    for (const double v : cells[i]) rowTotal += v;
    for (std::size_t j = 0; j < columnLabels.size(); ++j) {
      // A row shorter than the column labels is filled up with zeros.
      const double v = j < cells[i].size() ? cells[i][j] : 0.0;
      const double x = kLeft + kCell * static_cast<double>(j);
      // A row of 30 and 10 gives shares of 0.75 and 0.25, and below them opacities of 0.77 and
      // 0.31. An empty row gives 0 instead of dividing by zero.
      const double share = rowTotal > 0 ? v / rowTotal : 0.0;
      svg += "<g class=\"mark\"><title>" + EscapeHtml(rowAxis) + " " + EscapeHtml(rowLabels[i]) +
             ", " + EscapeHtml(columnAxis) + " " + EscapeHtml(columnLabels[j]) + ": " +
             ValueText(v) + "</title>";
      // Drawn first, at the same place and size, so that it lies under the partly transparent
      // cell.
      svg += "<rect class=\"cell-frame\" x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" +
             Num(kCell - 2) + "\" height=\"" + Num(kCell - 2) + "\"/>";
      // The diagonal class goes by index, so it marks agreement only if rows and columns list the
      // same categories in the same order.
      svg += "<rect class=\"" + std::string(i == j ? "cell diagonal" : "cell") + "\" x=\"" +
             Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(kCell - 2) + "\" height=\"" +
             Num(kCell - 2) + "\" fill-opacity=\"" + NumberText(0.08 + 0.92 * share, 3) + "\"/>";
      // Above a share of one half the fill is strong, and the number takes the class meant for
      // text on a mark.
      svg += Text(x + kCell / 2 - 1, y + kCell / 2 + 4, ValueText(v), "middle",
                  share > 0.5 ? "value on-mark" : "value");
      svg += "</g>";
    }
  }
  svg += "</svg>";
  return svg;
}

std::string CalibrationChart(const std::string& id, const std::string& title,
                             const std::vector<CalibrationPoint>& points) {
  constexpr double kLeft = 60, kTop = 40, kSize = 300, kBottom = 50, kRight = 60;
  const double width = kLeft + kSize + kRight;
  const double height = kTop + kSize + kBottom;
  // Values outside 0 to 1 are drawn on the edge of the plot.
  const auto px = [&](double v) { return kLeft + kSize * std::clamp(v, 0.0, 1.0); };
  // Turned over because y grows downwards in SVG: 0 lands at 340 and 1 at 40.
  const auto py = [&](double v) { return kTop + kSize * (1.0 - std::clamp(v, 0.0, 1.0)); };
  std::string svg = Open(id, title, width, height);
  svg += "<rect class=\"plot\" x=\"" + Num(kLeft) + "\" y=\"" + Num(kTop) + "\" width=\"" +
         Num(kSize) + "\" height=\"" + Num(kSize) + "\"/>";
  for (int tick = 0; tick <= 4; ++tick) {
    const double v = tick / 4.0;
    svg += Text(px(v), kTop + kSize + 16, NumberText(v, 2), "middle", "tick");
    svg += Text(kLeft - 6, py(v) + 4, NumberText(v, 2), "end", "tick");
  }
  // Runs from (0, 0) to (1, 1), where the stated confidence equals the observed share; points
  // below it were right less often than stated.
  svg += "<line class=\"reference\" x1=\"" + Num(px(0)) + "\" y1=\"" + Num(py(0)) + "\" x2=\"" +
         Num(px(1)) + "\" y2=\"" + Num(py(1)) + "\"><title>perfect calibration</title></line>";
  svg += Text(kLeft + kSize / 2, height - 10, "stated confidence (bin mean)", "middle",
              "axis-label");
  svg += "<text class=\"axis-label\" transform=\"rotate(-90)\" x=\"" + Num(-(kTop + kSize / 2)) +
         "\" y=\"16\" text-anchor=\"middle\">observed share correct</text>";
  double most = 0.0;
  // The greatest case count sets the scale for the circle sizes below, so sizes compare within one
  // chart only.
  for (const CalibrationPoint& p : points) most = std::max(most, p.cases);
  std::string path;
  for (const CalibrationPoint& p : points) {
    // The first point starts the path and the others extend it in the order given, so the points
    // should come sorted by stated confidence for the line to run from left to right.
    path += (path.empty() ? "M" : " L") + Num(px(p.stated)) + " " + Num(py(p.observed));
  }
  if (!path.empty()) svg += "<path class=\"line\" d=\"" + path + "\"/>";
  // A second pass, so that the circles lie on top of the line.
  for (const CalibrationPoint& p : points) {
    // The radius runs from 3 to 10, and the square root keeps large bins from dwarfing the others:
    // a bin with a quarter of the most cases gets 3 + 7 * 0.5 = 6.5.
    const double r = 3.0 + 7.0 * (most > 0 ? std::sqrt(p.cases / most) : 0.0);
    svg += "<circle class=\"point\" cx=\"" + Num(px(p.stated)) + "\" cy=\"" + Num(py(p.observed)) +
           "\" r=\"" + Num(r) + "\"><title>stated " + NumberText(p.stated, 3) + ", observed " +
           NumberText(p.observed, 3) + " over " + ValueText(p.cases) + " cases</title></circle>";
  }
  svg += "</svg>";
  return svg;
}

}  // namespace ruleset_report
