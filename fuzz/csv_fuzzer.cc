// Fuzz target for the CSV reader of ruleset-score. Bytes are read as CSV;
// besides crashes and sanitizer reports it checks what the reader and the
// output writers promise:
//  - the rows read, written back with AppendCsvCell, read back the same;
//  - a cell accepted by ParseNumberCell is finite, and its shortest text
//    reads back to the same number;
//  - AppendJsonString gives a valid JSON string, and for a UTF-8 cell the
//    same text;
//  - with small limits, no cell or row beyond them is handed out;
//  - read as the scoring blocks read (plain lines in runs, other rows one
//    by one, cells found afterwards), at two buffer sizes, the same rows
//    and the same refusal as row by row.
// A CsvError is a sound outcome.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "csv/cell_text.h"
#include "csv/csv_reader.h"
#include "csv/memory_source.h"
#include "frontend/number_cell.h"
#include "frontend/number_text.h"

namespace {

using ruleset_csv::CsvError;
using ruleset_csv::CsvLimits;
using ruleset_csv::CsvReader;
using ruleset_csv::CsvRows;
using ruleset_csv::MemorySource;

constexpr std::size_t kMaxRows = 4096;

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "csv_fuzzer: %s\n", what);
  std::abort();
}

// Every row of `bytes`; false when the reader refused the input.
bool ReadAll(const std::string& bytes, const CsvLimits& limits,
             std::vector<std::vector<std::string>>& rows) {
  MemorySource source(bytes);
  bool ok = true;
  try {
    CsvReader reader(source, "fuzz.csv", limits);
    CsvRows block;
    while (rows.size() < kMaxRows) {
      block.Clear();
      if (!reader.ReadRow(block)) break;
      if (block.GetRowCount() != 1) Fault("ReadRow appended other than one row");
      rows.push_back(block.GetRowCells(0));
      std::size_t rowBytes = 0;
      for (std::size_t c = 0; c < block.GetCellCount(0); ++c) {
        std::string_view cell = block.GetCell(0, c);
        if (cell != rows.back()[c]) Fault("GetCell and GetRowCells disagree");
        if (cell.size() > limits.maxCellBytes) Fault("cell beyond the cell limit");
        rowBytes += cell.size() + 1;
      }
      if (rowBytes > limits.maxRowBytes) Fault("row beyond the row limit");
    }
  } catch (const CsvError& e) {
    if (e.GetLine() == 0) Fault("CsvError without a line");
    ok = false;
  }
  return ok;
}

// Every row of `bytes` read as the scoring blocks read them, in blocks of
// up to 64 rows; false when the reader refused the input.
bool ReadInRuns(const std::string& bytes, const CsvLimits& limits, std::size_t bufferBytes,
                std::vector<std::vector<std::string>>& rows) {
  MemorySource source(bytes);
  bool ok = true;
  CsvRows block;
  const auto take = [&block, &rows] {
    block.IndexCells();
    for (std::size_t r = 0; r < block.GetRowCount(); ++r) rows.push_back(block.GetRowCells(r));
    block.Clear();
  };
  try {
    CsvReader reader(source, "fuzz.csv", limits, bufferBytes);
    while (rows.size() + block.GetRowCount() < kMaxRows) {
      if (block.GetRowCount() >= 64) take();
      if (reader.ReadRun(block, 64 - block.GetRowCount()) > 0) continue;
      if (!reader.ReadRow(block)) break;
    }
  } catch (const CsvError& e) {
    if (e.GetLine() == 0) Fault("CsvError without a line");
    ok = false;
  }
  take();
  return ok;
}

void CheckCell(const std::string& cell) {
  double value = 0.0;
  if (ruleset_frontend::ParseNumberCell(cell, value)) {
    if (!std::isfinite(value)) Fault("ParseNumberCell accepted a value that is not finite");
    std::string text;
    ruleset_frontend::AppendShortestDouble(text, value);
    double again = 0.0;
    if (!ruleset_frontend::ParseNumberCell(text, again) || again != value ||
        std::signbit(again) != std::signbit(value)) {
      Fault("shortest number text does not read back");
    }
  }
  std::string json;
  ruleset_csv::AppendJsonString(json, cell);
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception&) {
    Fault("AppendJsonString gave invalid JSON");
  }
  if (!parsed.is_string()) Fault("AppendJsonString gave no JSON string");
  bool validUtf8 = true;
  try {
    (void)nlohmann::json(cell).dump();
  } catch (const nlohmann::json::type_error&) {
    validUtf8 = false;
  }
  if (validUtf8 && parsed.get<std::string>() != cell) Fault("JSON string changed a UTF-8 cell");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  std::vector<std::vector<std::string>> rows;
  const bool complete = ReadAll(bytes, CsvLimits(), rows);
  for (const auto& row : rows) {
    for (const std::string& cell : row) CheckCell(cell);
  }

  if (complete && rows.size() < kMaxRows) {
    // A byte-order mark in front: a first cell that itself starts with one
    // must survive the reader's removal of the leading mark.
    std::string written = "\xEF\xBB\xBF";
    for (const auto& row : rows) {
      for (std::size_t c = 0; c < row.size(); ++c) {
        if (c > 0) written += ',';
        ruleset_csv::AppendCsvCell(written, row[c]);
      }
      written += '\n';
    }
    std::vector<std::vector<std::string>> again;
    if (!ReadAll(written, CsvLimits(), again)) Fault("written rows are refused");
    if (again != rows) Fault("written rows read back differently");
  }

  for (const std::size_t bufferBytes : {std::size_t{7}, CsvReader::kDefaultBufferBytes}) {
    std::vector<std::vector<std::string>> inRuns;
    const bool runsComplete = ReadInRuns(bytes, CsvLimits(), bufferBytes, inRuns);
    if (rows.size() < kMaxRows && (runsComplete != complete || inRuns != rows)) {
      Fault("rows read in runs differ from rows read one by one");
    }
  }

  CsvLimits small;
  small.maxCellBytes = 16;
  small.maxRowBytes = 64;
  std::vector<std::vector<std::string>> limited;
  const bool limitedComplete = ReadAll(bytes, small, limited);
  std::vector<std::vector<std::string>> limitedInRuns;
  const bool limitedRunsComplete = ReadInRuns(bytes, small, 7, limitedInRuns);
  if (limited.size() < kMaxRows &&
      (limitedRunsComplete != limitedComplete || limitedInRuns != limited)) {
    Fault("rows read in runs differ from rows read one by one, small limits");
  }
  return 0;
}
