/*
 * Builds the output text for the header and for scored cases by appending to the caller's buffer.
 * A CSV row comes in pieces: the input's cells, then AppendCsvOutcome, then AppendCsvOutputCells.
 * Neither of these two ends the line, so the caller adds the line break, whereas AppendCsvHeader
 * and AppendJsonOutcome write their own. The order of columns in the header must match the order
 * of these calls.
 */
#include "cli/output_format.h"

#include <cmath>

#include "csv/cell_text.h"
#include "frontend/number_text.h"

namespace ruleset_cli {

using ruleset_csv::AppendCsvCell;
using ruleset_csv::AppendJsonString;
using ruleset_csv::CsvCellNeedsQuotes;
using ruleset_frontend::AppendShortestDouble;

void AppendCsvHeader(std::string& out, const std::vector<std::string>& header,
                     const std::vector<std::string>* outputNames) {
  // Each input cell brings its trailing comma, so the fixed names can follow directly: a header of
  // id and age gives "id,age,prediction,confidence,rule_ids".
  for (const std::string& cell : header) {
    AppendCsvCell(out, cell);
    out.push_back(',');
  }
  out += "prediction,confidence,rule_ids";
  if (outputNames != nullptr) {
    for (const std::string& name : *outputNames) {
      out.push_back(',');
      AppendCsvCell(out, name);
    }
  }
  out.push_back('\n');
}

namespace {

void AppendJsonNumber(std::string& out, double number) {
  // JSON has no literal for infinity or NaN, so these become null.
  if (std::isfinite(number)) {
    AppendShortestDouble(out, number);
  } else {
    out += "null";
  }
}

}  // namespace

void AppendCsvOutcome(std::string& out, const CaseOutcome& outcome) {
  out.push_back(',');
  // Without a prediction the cell stays empty, but both commas are written so that later columns
  // keep their places.
  if (outcome.hasPrediction) AppendCsvCell(out, outcome.prediction);
  out.push_back(',');
  AppendShortestDouble(out, outcome.confidence);
  out.push_back(',');
  // The comma is already out, so returning here leaves an empty rule_ids cell.
  if (outcome.ruleIds == nullptr || outcome.ruleIdCount == 0) return;
  // The separator needs no quotes, so the joined cell needs them exactly
  // when one identifier does.
  bool quoted = false;
  for (std::size_t i = 0; i < outcome.ruleIdCount && !quoted; ++i) {
    quoted = CsvCellNeedsQuotes(*outcome.ruleIds[i]);
  }
  // Plain identifiers go straight into the buffer without a temporary string: r1 and r2 give
  // r1;r2. If one holds a comma, as in "a,b" and r2, the whole of a,b;r2 is joined first and
  // quoted as one cell.
  if (!quoted) {
    for (std::size_t i = 0; i < outcome.ruleIdCount; ++i) {
      if (i > 0) out.push_back(';');
      out += *outcome.ruleIds[i];
    }
    return;
  }
  std::string joined;
  for (std::size_t i = 0; i < outcome.ruleIdCount; ++i) {
    if (i > 0) joined.push_back(';');
    joined += *outcome.ruleIds[i];
  }
  AppendCsvCell(out, joined);
}

void AppendCsvOutputCells(std::string& out, const CaseOutcome& outcome) {
  if (outcome.outputNames == nullptr) return;
  // The values are indexed by the names' count, so outputValues must hold at least as many entries
  // as outputNames. The comma precedes the test of the kind, which leaves a null value as an empty
  // cell.
  for (std::size_t i = 0; i < outcome.outputNames->size(); ++i) {
    out.push_back(',');
    const ruleset_frontend::OutputValue& value = outcome.outputValues[i];
    if (value.kind == ruleset_frontend::OutputValue::kText) {
      AppendCsvCell(out, value.text);
    } else if (value.kind == ruleset_frontend::OutputValue::kNumber) {
      AppendShortestDouble(out, value.number);
    }
  }
}

void AppendJsonOutcome(std::string& out, const CaseOutcome& outcome) {
  out += "{\"prediction\": ";
  if (outcome.hasPrediction) {
    AppendJsonString(out, outcome.prediction);
  } else {
    out += "null";
  }
  out += ", \"confidence\": ";
  if (std::isfinite(outcome.confidence)) {
    AppendShortestDouble(out, outcome.confidence);
  } else {
    out += "null";
  }
  out += ", \"rule_ids\": [";
  // A null ruleIds skips the loop whatever the count says, giving an empty array.
  for (std::size_t i = 0; outcome.ruleIds != nullptr && i < outcome.ruleIdCount; ++i) {
    if (i > 0) out += ", ";
    AppendJsonString(out, *outcome.ruleIds[i]);
  }
  out += "]";
  for (std::size_t i = 0; outcome.outputNames != nullptr && i < outcome.outputNames->size(); ++i) {
    out += ", ";
    // Output fields become further keys of the same object: a field named score with the number
    // 0.5 adds , "score": 0.5 before the closing brace.
    AppendJsonString(out, (*outcome.outputNames)[i]);
    out += ": ";
    const ruleset_frontend::OutputValue& value = outcome.outputValues[i];
    if (value.kind == ruleset_frontend::OutputValue::kText) {
      AppendJsonString(out, value.text);
    } else if (value.kind == ruleset_frontend::OutputValue::kNumber) {
      AppendJsonNumber(out, value.number);
    } else {
      out += "null";
    }
  }
  out += "}\n";
}

}  // namespace ruleset_cli
