/*
 * Turns text and numbers into the strings the report page is built from, replacing markup
 * characters in one pass and formatting numbers with a fixed count of decimals.
 */
#include "report/html_text.h"

#include <cmath>
#include <cstdio>

namespace ruleset_report {

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string CountText(std::uint64_t count) { return std::to_string(count); }

std::string NumberText(double value, int decimals) {
  // NaN needs its own test, because it compares false with 0.
  if (std::isnan(value) || value < 0.0) return "\u2013";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string PercentText(double share) {
  if (std::isnan(share)) return "\u2013";
  char buffer[64];
  // The argument is a fraction: 0.125 gives "12.5 %".
  std::snprintf(buffer, sizeof buffer, "%.1f %%", 100.0 * share);
  return buffer;
}

}  // namespace ruleset_report
