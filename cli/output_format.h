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
};

// Appends the header line of the CSV output: the input's header cells, then
// "prediction,confidence,rule_ids" and an LF.
void AppendCsvHeader(std::string& out, const std::vector<std::string>& header);

// Appends ",prediction,confidence,rule_ids" (leading comma included); the
// rule identifiers are joined by ';'.
void AppendCsvOutcome(std::string& out, const CaseOutcome& outcome);

// Appends one JSON line with its LF:
// {"prediction": "yes", "confidence": 0.8, "rule_ids": ["r1", "r2"]}
// with null for no prediction and for a confidence that is not finite.
void AppendJsonOutcome(std::string& out, const CaseOutcome& outcome);

}  // namespace ruleset_cli

#endif  // CLI_OUTPUT_FORMAT_H_
