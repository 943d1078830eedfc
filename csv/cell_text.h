// A cell's text written out again, as the program's output writes the
// cells it read: as a CSV cell, quoted only when it must be, that the CSV
// reader reads back as the same text, and as a JSON string that is always
// valid JSON. Functions append to a caller's string. Thread-safe: no
// shared state.
#ifndef CSV_CELL_TEXT_H_
#define CSV_CELL_TEXT_H_

#include <string>
#include <string_view>

namespace ruleset_csv {

// Appends `cell`, in double quotes (inner quotes doubled) when it holds a
// comma, a quote, a CR or an LF, so that a reader gets the same text back.
void AppendCsvCell(std::string& out, std::string_view cell);
// Whether AppendCsvCell quotes `text`: it holds a comma, a quote, a CR or an
// LF.
bool CsvCellNeedsQuotes(std::string_view text);

// Appends `text` as a JSON string. Invalid UTF-8 is replaced by U+FFFD so
// the line is always valid JSON.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace ruleset_csv

#endif  // CSV_CELL_TEXT_H_
