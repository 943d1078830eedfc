/*
 * Builds the whole coverage report as one HTML string. WriteReportHtml takes one row a rule from
 * BuildRuleTable, then appends the head, summary, charts, rule table and script in page order. The
 * small helpers make table cells and put each chart together with a table of the same figures. An
 * outcome column name in the source switches on the accuracy, confusion, calibration and precision
 * parts. Style and script are embedded, so the page needs no other file.
 */
#include "report/report_html.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "report/html_text.h"
#include "report/rule_table.h"
#include "report/svg_chart.h"

namespace ruleset_report {

namespace {

// Bars shown one by one in the firings chart; the rest are folded into one.
constexpr std::size_t kShownRules = 15;
// Never-fired rules named in the summary.
constexpr std::size_t kNamedNeverFired = 40;

// The colours are variables, given a second time for dark mode, so a rule below should use a
// variable and not a fixed colour to follow both. Class names and ids such as differs, flag,
// table-wrap and rules are repeated in the markup written further down and must change together
// with it.
const char kStyle[] = R"css(
:root{color-scheme:light dark;--bg:#ffffff;--fg:#1f2328;--muted:#59636e;--line:#d1d9e0;
--panel:#f6f8fa;--accent:#0969da;--accent2:#bc4c00;--good:#1a7f37;--warn:#cf222e}
@media (prefers-color-scheme:dark){:root{--bg:#0d1117;--fg:#e6edf3;--muted:#9198a1;
--line:#3d444d;--panel:#151b23;--accent:#4493f8;--accent2:#f0883e;--good:#3fb950;--warn:#f85149}}
body{background:var(--bg);color:var(--fg);font:14px/1.45 system-ui,sans-serif;margin:0 auto;
max-width:1100px;padding:16px 24px}
h1{font-size:22px;margin:8px 0}h2{font-size:18px;margin:24px 0 8px;border-bottom:1px solid var(--line)}
.source{color:var(--muted)}
#summary{display:flex;flex-wrap:wrap;gap:12px;margin:0;padding:0}
#summary div{background:var(--panel);border:1px solid var(--line);border-radius:6px;padding:8px 14px}
#summary dt{color:var(--muted);font-size:12px}#summary dd{margin:0;font-size:20px;font-weight:600}
.charts{display:flex;flex-wrap:wrap;gap:16px}.chart-box{max-width:100%}
svg.chart{max-width:100%;height:auto;background:var(--panel);border:1px solid var(--line);border-radius:6px}
svg .chart-title{fill:var(--fg);font-weight:600;font-size:14px}
svg .label,svg .tick,svg .value{fill:var(--fg);font-size:11px}svg .tick{fill:var(--muted)}
svg .axis-label{fill:var(--muted);font-size:12px}
svg .axis{stroke:var(--muted)}svg .bar{fill:var(--accent)}svg .bar.folded{fill:var(--accent2)}
svg .cell{fill:var(--accent)}svg .cell.diagonal{fill:var(--good)}svg .cell-frame{fill:var(--bg)}
svg .value.on-mark{fill:#ffffff}
svg .plot{fill:none;stroke:var(--line)}svg .reference{stroke:var(--muted);stroke-dasharray:4 4}
svg .line{fill:none;stroke:var(--accent);stroke-width:2}svg .point{fill:var(--accent2);fill-opacity:.8}
table{border-collapse:collapse;margin:6px 0}th,td{border:1px solid var(--line);padding:3px 8px}
th{background:var(--panel);text-align:left}td{white-space:nowrap}td.n{text-align:right;font-variant-numeric:tabular-nums}
.table-wrap{overflow-x:auto;max-width:100%}
#rules th{cursor:pointer}#rules th[aria-sort]::after{content:" \2195";color:var(--muted)}
tr.differs td{background:color-mix(in srgb,var(--warn) 14%,transparent)}
.flag{color:var(--warn);font-weight:600}details{margin:4px 0 12px}summary{color:var(--muted);cursor:pointer}
.note{color:var(--muted);font-size:12px}
)css";

// Makes the rule table sortable by its headings. A cell's data-v is compared as a number when both
// cells have one, else the shown text is compared. The direction is read from aria-sort before all
// headings are reset, so the first click sorts descending and the next ascending. appendChild
// moves the existing rows and makes no copies.
const char kScript[] = R"js(
(function(){
  var table=document.getElementById('rules');
  if(table){
    var heads=table.tHead.rows[0].cells;
    Array.prototype.forEach.call(heads,function(th,col){
      th.setAttribute('aria-sort','none');
      th.addEventListener('click',function(){
        var body=table.tBodies[0],rows=Array.prototype.slice.call(body.rows);
        var down=th.getAttribute('aria-sort')!=='descending';
        Array.prototype.forEach.call(heads,function(h){h.setAttribute('aria-sort','none');});
        th.setAttribute('aria-sort',down?'descending':'ascending');
        rows.sort(function(a,b){
          var x=a.cells[col].getAttribute('data-v'),y=b.cells[col].getAttribute('data-v');
          var r=(x!==null&&y!==null)?(parseFloat(x)-parseFloat(y)):
            a.cells[col].textContent.localeCompare(b.cells[col].textContent);
          return down?-r:r;});
        rows.forEach(function(r){body.appendChild(r);});
      });
    });
  }
  document.documentElement.setAttribute('data-scripts','ran');
})();
)js";

// Escapes its text, so callers pass it plain; markup passed here would show up as literal
// characters.
std::string Cell(const std::string& text) { return "<td>" + EscapeHtml(text) + "</td>"; }
std::string CountCell(std::uint64_t n) {
  return "<td class=\"n\" data-v=\"" + CountText(n) + "\">" + CountText(n) + "</td>";
}
// data-v carries six decimals for sorting, whatever is displayed: 0.83349 shown as 0.833 still
// sorts above 0.83321. A value not given gets -1, which is below the given ones, as those are 0 or
// more.
std::string NumberCell(double v, int decimals) {
  const bool given = !std::isnan(v) && v >= 0.0;
  return "<td class=\"n\"" + (given ? " data-v=\"" + NumberText(v, 6) + "\"" : std::string(" data-v=\"-1\"")) +
         ">" + NumberText(v, decimals) + "</td>";
}
// data-v holds the share itself, not the percentage: 0.125 is stored as 0.125000 and shown as
// "12.5 %". NaN sorts as -1 and shows a dash.
std::string PercentCell(double share) {
  return "<td class=\"n\" data-v=\"" + (std::isnan(share) ? std::string("-1") : NumberText(share, 6)) +
         "\">" + PercentText(share) + "</td>";
}

// The key goes into the attribute without escaping, so it must be a plain literal; the label and
// value are escaped.
std::string SummaryItem(const std::string& key, const std::string& label, const std::string& value) {
  return "<div data-key=\"" + key + "\"><dt>" + EscapeHtml(label) + "</dt><dd>" + EscapeHtml(value) +
         "</dd></div>";
}

// A two-column table: the text equivalent of a bar chart.
std::string BarTable(const std::string& head, const std::string& valueHead,
                     const std::vector<Bar>& bars) {
  std::string html = "<details><summary>as a table</summary><table><thead><tr><th>" +
                     EscapeHtml(head) + "</th><th>" + EscapeHtml(valueHead) +
                     "</th></tr></thead><tbody>";
  for (const Bar& bar : bars) {
    // Bars hold doubles even for counts. A whole value is written back as digits only, others with
    // three decimals. The cast to an unsigned count needs a value that is not negative, which
    // holds for the counts passed here.
    html += "<tr>" + Cell(bar.label) + "<td class=\"n\">" +
            (bar.value == std::floor(bar.value) ? CountText(static_cast<std::uint64_t>(bar.value))
                                                : NumberText(bar.value, 3)) +
            "</td></tr>";
  }
  return html + "</tbody></table></details>";
}

// Both parts are inserted as they stand, so they must already be finished markup with their texts
// escaped.
std::string ChartBox(const std::string& svg, const std::string& table) {
  return "<div class=\"chart-box\">" + svg + table + "</div>";
}

// The list of predictions is one entry longer than the categories; a position past the categories
// gives an empty name here, and the caller labels that entry itself.
std::string CategoryName(const ReportModel& model, std::size_t position) {
  if (position < model.categories.size()) return model.categories[position];
  return std::string();
}

// Rule sets are numbered from 1 for the reader: index 0 is "rule set 1". The rule table adds the
// same 1.
std::string RuleSetName(std::size_t set) { return "rule set " + std::to_string(set + 1); }

}  // namespace

// The counts must be sized for this model, since the rule set and confusion loops index them by
// the model's sizes without checking their own.
std::string WriteReportHtml(const ReportModel& model, const CoverageCounts& counts,
                            const ReportSource& source) {
  const bool outcome = !source.outcomeName.empty();
  const std::vector<RuleRow> rows = BuildRuleTable(model, counts);
  const bool severalSets = model.ruleSets.size() >= 2;
  // Holds pointers into `rows`, which must therefore stay unchanged while this list is in use.
  std::vector<const RuleRow*> neverFired;
  for (const RuleRow& row : rows) {
    if (row.fired == 0) neverFired.push_back(&row);
  }

  std::string html;
  // Only an estimate to save reallocations: 100 rules reserve 72768 bytes, and a longer page still
  // grows as needed.
  html.reserve(32768 + rows.size() * 400);
  // The policy tells the browser to load nothing from outside, images as data: URLs excepted. The
  // 'unsafe-inline' entries are what let the embedded style and script work; moved to separate
  // files, both would be blocked.
  html += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
          "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
          "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">"
          "<title>Rule coverage: " + EscapeHtml(source.modelName) + "</title><style>";
  html += kStyle;
  html += "</style></head><body>\n<h1>Rule coverage</h1><p class=\"source\">model " +
          EscapeHtml(source.modelName) + " &middot; cases " + EscapeHtml(source.inputName);
  if (outcome) html += " &middot; true outcome: column " + EscapeHtml(source.outcomeName);
  html += "</p>\n";

  // Summary.
  html += "<h2>Summary</h2><dl id=\"summary\">";
  html += SummaryItem("cases", "cases scored", CountText(counts.cases));
  // In standard mode the item is shown even at zero; otherwise only when such cases were counted.
  if (source.standardMode || counts.invalid > 0) {
    html += SummaryItem("invalid", "invalid cases (no result)", CountText(counts.invalid));
  }
  html += SummaryItem("default-decided", "decided by the default score",
                      CountText(counts.defaultDecided));
  if (!model.costMatrix.empty()) {
    html += SummaryItem("cost-decided", "decided by the cost matrix", CountText(counts.costDecided));
  }
  html += SummaryItem("rules", "rules", CountText(rows.size()));
  html += SummaryItem("never-fired", "rules never fired", CountText(neverFired.size()));
  if (outcome) {
    html += SummaryItem("known", "cases with a known outcome", CountText(counts.casesKnown));
    // With no known outcome among the cases the share is NaN, which PercentText writes as a dash,
    // so nothing is divided by zero.
    html += SummaryItem("accuracy", "predicted right",
                        PercentText(counts.casesKnown > 0 ? static_cast<double>(counts.correct) /
                                                                static_cast<double>(counts.casesKnown)
                                                          : std::nan("")));
  }
  html += "</dl>";
  if (!neverFired.empty()) {
    html += "<p id=\"never-fired\">Never fired: ";
    for (std::size_t i = 0; i < neverFired.size() && i < kNamedNeverFired; ++i) {
      html += (i > 0 ? ", " : "") + EscapeHtml(neverFired[i]->id);
    }
    // With 45 rules that never fired, 40 are named and the text ends in "and 5 more".
    if (neverFired.size() > kNamedNeverFired) {
      html += " and " + CountText(neverFired.size() - kNamedNeverFired) + " more (see the rule table)";
    }
    html += "</p>";
  }
  html += source.standardMode
              ? "<p class=\"note\">Invalid cases got no result (an invalid value, as the PMML "
                "standard reads it) and are counted apart from the cases scored.</p>\n"
              : "<p class=\"note\">There are no invalid cases: a value that is not a number "
                "stops the run, or is scored as missing under --invalid-as-missing.</p>\n";

  // Charts.
  html += "<h2>Charts</h2><div class=\"charts\">";
  {
    // Sorts indexes and leaves `rows` alone, as the rule table below lists them in their own
    // order. The stable sort keeps rules with equal firings in that order too.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rows[a].fired > rows[b].fired; });
    std::vector<Bar> bars;
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      // Sixteen rules are all shown, because folding a single one would not save a bar. Twenty
      // rules give 15 bars and one named "5 other rules" with the sum of their firings.
      if (i < kShownRules || order.size() == kShownRules + 1) {
        bars.push_back({rows[order[i]].id, static_cast<double>(rows[order[i]].fired), false});
      } else {
        tail += rows[order[i]].fired;
      }
    }
    if (order.size() > kShownRules + 1) {
      bars.push_back({CountText(order.size() - kShownRules) + " other rules",
                      static_cast<double>(tail), true});
    }
    html += ChartBox(HorizontalBarChart("chart-firings", "Firings per rule", "cases it fired in",
                                        "rule", bars),
                     BarTable("rule", "fired", bars));
  }
  {
    std::vector<Bar> bars;
    for (std::size_t c = 0; c < counts.predicted.size(); ++c) {
      const bool none = c + 1 == counts.predicted.size();
      // The last entry counts cases without a prediction and is left out when zero. Categories
      // keep their bar at zero, so one that was never predicted can be seen.
      if (none && counts.predicted[c] == 0) continue;
      bars.push_back({none ? std::string("(no prediction)") : CategoryName(model, c),
                      static_cast<double>(counts.predicted[c]), none});
    }
    html += ChartBox(HorizontalBarChart("chart-predictions", "Predictions by category", "cases",
                                        "predicted category", bars),
                     BarTable("category", "cases", bars));
  }
  // Each rule set gives two bars and the cost matrix one more, so two sets with a cost matrix make
  // five.
  if (severalSets || !model.costMatrix.empty()) {
    std::vector<Bar> bars;
    for (std::size_t s = 0; s < model.ruleSets.size(); ++s) {
      bars.push_back({RuleSetName(s) + ", a rule", static_cast<double>(counts.setDecidedByRule[s]),
                      false});
      bars.push_back({RuleSetName(s) + ", its default",
                      static_cast<double>(counts.setDecidedByDefault[s]), true});
    }
    if (!model.costMatrix.empty()) {
      bars.push_back({"the cost matrix", static_cast<double>(counts.costDecided), true});
    }
    html += ChartBox(HorizontalBarChart("chart-deciders", "What decided the prediction", "cases",
                                        "decided by", bars),
                     BarTable("decided by", "cases", bars));
  }
  if (outcome) {
    std::vector<std::string> rowLabels = model.categories;
    rowLabels.push_back("(other value)");
    std::vector<std::string> columnLabels = model.categories;
    columnLabels.push_back("(none)");
    // The extra row and column only when something falls there.
    const std::size_t n = model.categories.size();
    bool otherTarget = false;
    bool nonePredicted = false;
    // Row n holds the cases whose true outcome is none of the categories, column n those without a
    // prediction.
    for (std::size_t j = 0; j <= n; ++j) otherTarget = otherTarget || counts.confusion[n][j] > 0;
    for (std::size_t i = 0; i <= n; ++i) nonePredicted = nonePredicted || counts.confusion[i][n] > 0;
    // The loops below run over the labels, so removing a label drops its row or column from both
    // the chart and the table. This happens only when all its counts are zero, so no case is lost
    // from view.
    if (!otherTarget) rowLabels.pop_back();
    if (!nonePredicted) columnLabels.pop_back();
    std::vector<std::vector<double>> cells(rowLabels.size());
    std::string table = "<details><summary>as a table</summary><table id=\"confusion\"><thead><tr>"
                        "<th>true \\ predicted</th>";
    for (const std::string& label : columnLabels) table += "<th>" + EscapeHtml(label) + "</th>";
    table += "</tr></thead><tbody>";
    for (std::size_t i = 0; i < rowLabels.size(); ++i) {
      table += "<tr><th>" + EscapeHtml(rowLabels[i]) + "</th>";
      for (std::size_t j = 0; j < columnLabels.size(); ++j) {
        // The chart's cells and the table are filled from the same count in one loop, so they
        // cannot disagree.
        cells[i].push_back(static_cast<double>(counts.confusion[i][j]));
        table += CountCell(counts.confusion[i][j]);
      }
      table += "</tr>";
    }
    table += "</tbody></table></details>";
    html += ChartBox(HeatMap("chart-confusion", "Confusion matrix", "true", "predicted", rowLabels,
                             columnLabels, cells),
                     table);

    std::vector<CalibrationPoint> points;
    std::string calibration = "<details><summary>as a table</summary><table id=\"calibration\">"
                              "<thead><tr><th>stated confidence</th><th>cases</th>"
                              "<th>mean stated</th><th>observed share correct</th></tr></thead><tbody>";
    for (std::size_t b = 0; b < counts.calibration.size(); ++b) {
      const CalibrationBin& bin = counts.calibration[b];
      // The bounds follow from the number of bins: of 10 bins, index 3 covers 0.3 to 0.4. A
      // confidence on a bound belongs to the upper bin, except 1.0, which is in the last.
      const double low = static_cast<double>(b) / static_cast<double>(counts.calibration.size());
      const double high = static_cast<double>(b + 1) / static_cast<double>(counts.calibration.size());
      const double cases = static_cast<double>(bin.cases);
      // Four cases with a confidence sum of 3.4 and three of them right give 0.850 stated and
      // 0.750 observed. An empty bin gives NaN, shown as a dash.
      const double stated = bin.cases > 0 ? bin.confidenceSum / cases : std::nan("");
      const double observed = bin.cases > 0 ? static_cast<double>(bin.correct) / cases : std::nan("");
      // An empty bin keeps its table row but gets no point in the chart, having no mean to place
      // it by.
      if (bin.cases > 0) points.push_back({stated, observed, cases});
      calibration += "<tr><td>" + NumberText(low, 1) + "\u2013" + NumberText(high, 1) + "</td>" +
                     CountCell(bin.cases) + NumberCell(stated, 3) + NumberCell(observed, 3) + "</tr>";
    }
    calibration += "</tbody></table></details>";
    html += ChartBox(CalibrationChart("chart-calibration", "Calibration", points),
                     calibration);
  }
  html += "</div>\n";

  // The rule table.
  html += "<h2>Rules</h2><p class=\"note\">Fired: cases in which the rule's condition held. "
          "Decided: cases whose result comes from the rule.";
  if (outcome) {
    html += " Precision: decisions that were right. Observed record count and number correct "
            "count the cases with a known outcome in which the rule fired; a row is marked "
            "<span class=\"flag\">&#9888;</span> when the stated confidence lies outside the "
            "95 % Wilson interval of the observed one.";
  }
  html += " Click a heading to sort.</p><div class=\"table-wrap\"><table id=\"rules\"><thead>"
          "<tr><th>rule</th>";
  // Headings and cells are switched by the same conditions and must stay in the same order: the
  // script sorts by column index, so a heading without its cell would sort the wrong column.
  if (severalSets) html += "<th>rule set</th>";
  html += "<th>score</th><th>fired</th><th>decided</th><th>share of cases</th>";
  // These nine headings match the nine cells added under the same condition in the row loop.
  if (outcome) {
    html += "<th>precision</th><th>record count observed</th><th>record count stated</th>"
            "<th>correct observed</th><th>correct stated</th><th>confidence observed</th>"
            "<th>95 % interval</th><th>confidence stated</th><th>differs</th>";
  }
  html += "</tr></thead><tbody>";
  for (const RuleRow& row : rows) {
    // The explicit std::string is needed because two character pointers cannot be added. The rule
    // identifier is escaped for the attribute as well, so a quote in it cannot end the attribute.
    html += std::string("<tr") + (row.differs ? " class=\"differs\"" : "") + " data-rule=\"" +
            EscapeHtml(row.id) + "\">" + Cell(row.id);
    // Written as a count cell so that it sorts as a number, with set 10 after set 9.
    if (severalSets) html += CountCell(static_cast<std::uint64_t>(row.ruleSet) + 1);
    html += Cell(row.score) + CountCell(row.fired) + CountCell(row.decided) +
            PercentCell(row.decidedShare);
    if (outcome) {
      // The interval cell has no data-v and so sorts by its text, which starts with the lower
      // bound. It shows a dash when the rule fired in no case with a known outcome. The last cell
      // carries 1 or 0, so one click on its heading brings the marked rows to the top.
      html += PercentCell(row.precision) + CountCell(row.firedKnown) +
              NumberCell(row.statedRecordCount, 0) + CountCell(row.firedCorrect) +
              NumberCell(row.statedNbCorrect, 0) + NumberCell(row.observedConfidence, 3) +
              (row.firedKnown > 0 ? Cell(NumberText(row.interval.low, 3) + "\u2013" +
                                         NumberText(row.interval.high, 3))
                                  : Cell("\u2013")) +
              NumberCell(row.statedConfidence, 3) +
              (row.differs ? std::string("<td class=\"flag\" data-v=\"1\" title=\"beyond sampling "
                                         "noise\">&#9888;</td>")
                           : std::string("<td data-v=\"0\"></td>"));
    }
    html += "</tr>";
  }
  // The script comes after the table because it looks the table up as soon as it runs; placed in
  // the head it would find none, and the headings would not react.
  html += "</tbody></table></div>\n<script>";
  html += kScript;
  html += "</script></body></html>\n";
  return html;
}

}  // namespace ruleset_report
