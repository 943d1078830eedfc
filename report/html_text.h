// Text for the HTML report: escaping, and numbers as the report writes them.
#ifndef REPORT_HTML_TEXT_H_
#define REPORT_HTML_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace ruleset_report {

// `text` with &, <, >, " and ' written as character references.
std::string EscapeHtml(std::string_view text);
// A count, digits only.
std::string CountText(std::uint64_t count);
// A number with `decimals` decimals; "–" for NaN or a negative (not given).
std::string NumberText(double value, int decimals);
// A share as a percentage with one decimal ("12.5 %"); "–" for NaN.
std::string PercentText(double share);

}  // namespace ruleset_report

#endif  // REPORT_HTML_TEXT_H_
