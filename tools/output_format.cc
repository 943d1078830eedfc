/*
 * Appends scored cases as text to a caller's string, as CSV cells or as one JSON object per line.
 * AppendCsvOutcome and AppendJsonOutcome lay out prediction, confidence and rule ids through the
 * cell, number and string helpers. The CSV form starts with a comma and adds no line end, so it
 * continues a row already begun; the JSON form is a complete line.
 */
#include "output_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

namespace ruleset_cli {

bool CsvCellNeedsQuotes(std::string_view text) {
  for (const char c : text) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void AppendCsvCell(std::string& out, std::string_view cell) {
  if (!CsvCellNeedsQuotes(cell)) {
    out.append(cell.data(), cell.size());
    return;
  }
  out.push_back('"');
  for (char c : cell) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendShortestDouble(std::string& out, double value) {
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the conversion cannot run out of room.
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendJsonString(std::string& out, std::string_view text) {
  // The library does the escaping and the UTF-8 check; a text without
  // anything to escape takes the short way.
  bool plain = true;
  for (unsigned char c : text) {
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
      plain = false;
      break;
    }
  }
  if (plain) {
    out.push_back('"');
    out.append(text.data(), text.size());
    out.push_back('"');
    return;
  }
  const nlohmann::json value = std::string(text);
  // Invalid UTF-8 becomes U+FFFD here; the library's default handler would throw.
  out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AppendCsvOutcome(std::string& out, const CaseOutcome& outcome) {
  out.push_back(',');
  if (outcome.hasPrediction) AppendCsvCell(out, outcome.prediction);
  out.push_back(',');
  AppendShortestDouble(out, outcome.confidence);
  out.push_back(',');
  // The comma is already out, so the cell stays empty and the number of columns holds.
  if (outcome.ruleIds == nullptr || outcome.ruleIds->empty()) return;
  if (outcome.ruleIds->size() == 1) {
    AppendCsvCell(out, outcome.ruleIds->front());
    return;
  }
  // Joined before quoting, so that the ids r1 and a,b make the one cell "r1;a,b".
  std::string joined;
  for (std::size_t i = 0; i < outcome.ruleIds->size(); ++i) {
    if (i > 0) joined.push_back(';');
    joined += (*outcome.ruleIds)[i];
  }
  AppendCsvCell(out, joined);
}

void AppendJsonOutcome(std::string& out, const CaseOutcome& outcome) {
  out += "{\"prediction\": ";
  if (outcome.hasPrediction) {
    AppendJsonString(out, outcome.prediction);
  } else {
    out += "null";
  }
  out += ", \"confidence\": ";
  // JSON has no infinity or NaN, which to_chars would write as inf or nan.
  if (std::isfinite(outcome.confidence)) {
    AppendShortestDouble(out, outcome.confidence);
  } else {
    out += "null";
  }
  out += ", \"rule_ids\": [";
  if (outcome.ruleIds != nullptr) {
    for (std::size_t i = 0; i < outcome.ruleIds->size(); ++i) {
      if (i > 0) out += ", ";
      AppendJsonString(out, (*outcome.ruleIds)[i]);
    }
  }
  out += "]}\n";
}

}  // namespace ruleset_cli
