// Text of the program's output: the CSV header and result columns and the
// JSON lines form of one scored case, with cells written as csv/cell_text.h
// writes them and numbers in their shortest exact form
// (frontend/number_text.h). Functions append to a caller's string so a
// block of rows is built in one buffer. Thread-safe: no shared state.
#ifndef CLI_OUTPUT_FORMAT_H_
#define CLI_OUTPUT_FORMAT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/output_fields.h"

namespace ruleset_cli {

// The two forms of the output: CSV (the input's cells and three result
// columns, after a header line) or one JSON object per case.
enum class OutputFormat { kCsv, kJsonLines };

// What one case gave.
struct CaseOutcome {
  bool hasPrediction = false;
  std::string_view prediction;
  double confidence = -1.0;
  const std::string* const* ruleIds = nullptr;  // ruleIdCount identifiers
  std::size_t ruleIdCount = 0;
  // The values of the document's output fields (--output-fields), in the
  // order of their names; none when null.
  const std::vector<std::string>* outputNames = nullptr;
  const ruleset_frontend::OutputValue* outputValues = nullptr;
};

// Appends the header line of the CSV output: the input's header cells, then
// "prediction,confidence,rule_ids", the names in `outputNames` (when not
// null) and an LF.
void AppendCsvHeader(std::string& out, const std::vector<std::string>& header,
                     const std::vector<std::string>* outputNames = nullptr);

// Appends ",prediction,confidence,rule_ids" (leading comma included); the
// rule identifiers are joined by ';'.
void AppendCsvOutcome(std::string& out, const CaseOutcome& outcome);

// Appends a cell, after a comma, for each of the outcome's output values
// (empty for null, a number in its shortest exact form).
void AppendCsvOutputCells(std::string& out, const CaseOutcome& outcome);

// Appends one JSON line with its LF:
// {"prediction": "yes", "confidence": 0.8, "rule_ids": ["r1", "r2"]}
// with null for no prediction and for a confidence that is not finite,
// then a key for each output value.
void AppendJsonOutcome(std::string& out, const CaseOutcome& outcome);

}  // namespace ruleset_cli

#endif  // CLI_OUTPUT_FORMAT_H_
