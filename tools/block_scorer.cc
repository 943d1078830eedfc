/*
 * Turns CSV rows into output lines by running a scoring model over them one at a time. ScoreRows
 * drives ScoreRow, which fills the record, calls the model, takes over what the result holds and
 * appends one line. Record, result and outcome are members reused from row to row, so each row has
 * to overwrite or reset what the last one left. A failing row appends nothing, since its checks
 * and scoring come before any output.
 */
#include "block_scorer.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "model/rule_set_result.h"
#include "number_cell.h"

namespace ruleset_cli {

using KVZantor_931::RuleSetResult;
using KVZantor_931::ScoreModel;
using KVZantor_931::ScoreResult;

namespace {

// A cell quoted for a message, cut short when long.
std::string QuoteForMessage(std::string_view text) {
  constexpr std::size_t kMaxShown = 80;
  std::string shown = "\"";
  shown.append(text.substr(0, kMaxShown));
  // A cell of 80 bytes is shown whole; one of 81 loses its last byte and gets dots after the
  // closing quote.
  shown += text.size() > kMaxShown ? "\"..." : "\"";
  return shown;
}

}  // namespace

BlockScorer::BlockScorer(std::unique_ptr<ScoreModel> model, const InputLayout& layout,
                         OutputFormat format, bool invalidAsMissing, std::string sourceName)
    : m_model(std::move(model)),
      m_layout(layout),
      m_format(format),
      m_invalidAsMissing(invalidAsMissing),
      m_sourceName(std::move(sourceName)) {
  m_record.SetLayout(m_layout.fieldNames);
}

BlockScorer::~BlockScorer() {
  // The result belongs to this caller of GetScore; it goes before the model.
  delete m_result;
  // Resetting here destroys the model while m_record still exists; by member order alone the
  // record would go first.
  m_model.reset();
}

void BlockScorer::Fail(RowFailure::Cause cause, std::size_t row, std::string message,
                       RowFailure& failure) const {
  failure.cause = cause;
  failure.row = row;
  failure.message = std::move(message);
}

bool BlockScorer::FillRecord(const CsvRows& rows, std::size_t row, RowFailure& failure) {
  const std::size_t cellCount = rows.GetCellCount(row);
  for (std::size_t field = 0; field < m_layout.columns.size(); ++field) {
    const int position = static_cast<int>(field);
    const int column = m_layout.columns[field];
    // A field without a column, or with one past the end of a short row, counts as missing: column
    // 3 in a row of 3 cells has no value.
    if (column < 0 || static_cast<std::size_t>(column) >= cellCount) {
      m_record.SetNoValue(position);
      continue;
    }
    const std::string_view cell = rows.GetCell(row, static_cast<std::size_t>(column));
    double number = 0.0;
    if (cell.empty()) {
      m_record.SetNoValue(position);
    } else if (m_layout.isString[field]) {
      m_record.SetText(position, cell);
    } else if (ParseNumberCell(cell, number) ||
               (m_layout.isBoolean[field] &&
                KVZantor_931::NumericValue::TryParseBoolean(cell, number))) {
      m_record.SetNumber(position, number);
    } else if (m_invalidAsMissing) {
      m_record.SetNoValue(position);
    } else {
      // Columns count from 0 here and from 1 in the message. The line is the cell's own, which
      // differs from the row's when an earlier quoted cell holds line breaks.
      Fail(RowFailure::kBadRow, row,
           m_sourceName + ":" +
               std::to_string(rows.GetCellLine(row, static_cast<std::size_t>(column))) + ":" +
               std::to_string(column + 1) + ": " + QuoteForMessage(cell) +
               " in numeric field \"" + m_layout.fieldNames[field] +
               "\" is not a number (--invalid-as-missing scores it as missing)",
           failure);
      return false;
    }
  }
  return true;
}

void BlockScorer::FillOutcome() {
  // Reused from case to case, so that the prediction's text keeps its
  // capacity.
  m_outcome.hasPrediction = false;
  m_outcome.confidence = -1.0;
  m_outcome.ruleIds = nullptr;
  if (m_result == nullptr) return;
  if (const KVZantor_931::ScoreValue* prediction = m_result->GetPrediction()) {
    m_outcome.hasPrediction = true;
    m_outcome.prediction = prediction->GetString();
  }
  m_outcome.confidence = m_result->GetConfidence();
  if (m_result->GetScoreResultType() == ScoreResult::kRuleSetResult) {
    // Points into m_result instead of copying, so the outcome has to be written before the next
    // GetScore. The type check above is what makes the cast valid.
    m_outcome.ruleIds = &static_cast<const RuleSetResult*>(m_result)->GetRuleIDFireList();
  }
}

void BlockScorer::AppendInputCells(const CsvRows& rows, std::size_t row,
                                   std::string& out) const {
  const std::size_t cellCount = rows.GetCellCount(row);
  const std::string_view rowData = rows.GetRowData(row);
  // One test covers the whole row: the reader stores its cells joined without separators, so a
  // comma found here belongs to a cell.
  if (CsvCellNeedsQuotes(rowData)) {
    for (std::size_t cell = 0; cell < m_layout.width; ++cell) {
      if (cell > 0) out.push_back(',');
      if (cell < cellCount) AppendCsvCell(out, rows.GetCell(row, cell));
    }
    return;
  }
  // No cell needs quotes: the cells go out as they are, comma-separated,
  // written into the output in one step.
  const std::size_t start = out.size();
  const std::size_t commas = m_layout.width > 0 ? m_layout.width - 1 : 0;
  // The exact final size, short rows being padded with empty cells: width 4 with cells a and bc
  // needs 3 bytes plus 3 commas, giving "a,bc,,".
  out.resize(start + rowData.size() + commas);
  char* p = &out[start];
  for (std::size_t cell = 0; cell < m_layout.width; ++cell) {
    if (cell > 0) *p++ = ',';
    if (cell < cellCount) {
      const std::string_view text = rows.GetCell(row, cell);
      // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
      if (!text.empty()) std::memcpy(p, text.data(), text.size());
      p += text.size();
    }
  }
}

bool BlockScorer::ScoreRow(const CsvRows& rows, std::size_t row, std::string& out,
                           RowFailure& failure) {
  const std::size_t cellCount = rows.GetCellCount(row);
  // AppendInputCells relies on this check: its size counts the bytes of all cells, but it copies
  // only those within the width.
  if (cellCount > m_layout.width) {
    Fail(RowFailure::kBadRow, row,
         m_sourceName + ":" + std::to_string(rows.GetLine(row)) + ": row of " +
             std::to_string(cellCount) + " cells, the header has " +
             std::to_string(m_layout.width),
         failure);
    return false;
  }
  if (!FillRecord(rows, row, failure)) return false;

  // A reused result keeps the last case's prediction and confidence until
  // the model sets them again; start every case from none.
  if (m_result != nullptr) {
    m_result->SetPrediction(nullptr);
    m_result->SetConfidence(-1.0);
  }
  const KVScore::KVStatus status = m_model->GetScore(&m_record, m_result, false);
  if (status.IsError()) {
    Fail(RowFailure::kScoringError, row,
         m_sourceName + ":" + std::to_string(rows.GetLine(row)) +
             ": scoring failed with status code " + std::to_string(status.GetErrorCode()),
         failure);
    return false;
  }

  FillOutcome();
  if (m_format == OutputFormat::kJsonLines) {
    AppendJsonOutcome(out, m_outcome);
    return true;
  }
  AppendInputCells(rows, row, out);
  AppendCsvOutcome(out, m_outcome);
  out.push_back('\n');
  return true;
}

std::size_t BlockScorer::ScoreRows(const CsvRows& rows, std::size_t first,
                                   std::size_t outputBytes, std::string& out,
                                   RowFailure& failure) {
  std::size_t row = first;
  while (row < rows.GetRowCount()) {
    // The index alone does not tell a failure from a full output; the caller has to look at
    // failure.cause.
    if (!ScoreRow(rows, row, out, failure)) return row;
    ++row;
    // Tested after the row, so a call makes progress even when `out` is already at the limit.
    if (out.size() >= outputBytes) break;
  }
  return row;
}

}  // namespace ruleset_cli
