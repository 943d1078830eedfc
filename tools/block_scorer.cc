#include "block_scorer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "model/rule_set_result.h"
#include "output_format.h"

namespace ruleset_cli {

using KVZantor_931::RuleSetResult;
using KVZantor_931::ScoreDictionary;
using KVZantor_931::ScoreDictVar;
using KVZantor_931::ScoreModel;
using KVZantor_931::ScoreResult;

namespace {

// A cell quoted for a message, cut short when long.
std::string QuoteForMessage(std::string_view text) {
  constexpr std::size_t kMaxShown = 80;
  std::string shown = "\"";
  shown.append(text.substr(0, kMaxShown));
  shown += text.size() > kMaxShown ? "\"..." : "\"";
  return shown;
}

}  // namespace

InputLayout InputLayout::Build(const ScoreDictionary* dictionary,
                               const std::vector<std::string>& header) {
  InputLayout layout;
  layout.width = header.size();
  std::unordered_map<std::string, int> columnOf;
  std::unordered_map<std::string, int> duplicates;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (!columnOf.emplace(header[i], static_cast<int>(i)).second) {
      duplicates.emplace(header[i], static_cast<int>(i));
    }
  }
  if (dictionary == nullptr) return layout;
  for (const ScoreDictVar* var : dictionary->GetVariables()) {
    if (var == nullptr) continue;
    const std::string& name = var->GetName();
    if (duplicates.count(name) != 0) {
      throw LayoutError("columns " + std::to_string(columnOf[name] + 1) + " and " +
                        std::to_string(duplicates[name] + 1) + " are both named \"" + name +
                        "\", a field of the model");
    }
    auto it = columnOf.find(name);
    layout.fieldNames.push_back(name);
    layout.isString.push_back(var->IsStringStorage());
    layout.columns.push_back(it == columnOf.end() ? -1 : it->second);
  }
  return layout;
}

namespace {

// Plain decimals ("-12.345": an optional minus, digits, an optional point
// with digits after it) of at most 15 digits are an integer below 2^53
// divided by a power of ten up to 10^15, both exact doubles, so the one
// correctly rounded division gives what std::from_chars gives. False for
// any other text, which then takes the general parse.
bool ParsePlainDecimal(const char* begin, const char* end, double& value) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = begin;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t digits = 0;
  int count = 0;
  const char* const intStart = p;
  for (; p != end && *p >= '0' && *p <= '9'; ++p) {
    digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
    ++count;
  }
  if (p == intStart) return false;
  int fraction = 0;
  if (p != end && *p == '.') {
    ++p;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
      digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
      ++count;
      ++fraction;
    }
    if (fraction == 0) return false;
  }
  if (p != end || count > 15) return false;
  const double magnitude = static_cast<double>(digits) / kPowersOfTen[fraction];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

bool ParseNumberCell(std::string_view cell, double& value) {
  const char* begin = cell.data();
  const char* end = begin + cell.size();
  if (ParsePlainDecimal(begin, end, value)) return true;
  double parsed = 0.0;
  const std::from_chars_result result = std::from_chars(begin, end, parsed);
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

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
  m_model.reset();
}

bool BlockScorer::FillRecord(const CsvRows& rows, std::size_t row, RowFailure& failure) {
  const std::size_t cellCount = rows.GetCellCount(row);
  for (std::size_t field = 0; field < m_layout.columns.size(); ++field) {
    const int position = static_cast<int>(field);
    const int column = m_layout.columns[field];
    if (column < 0 || static_cast<std::size_t>(column) >= cellCount) {
      m_record.SetNoValue(position);
      continue;
    }
    const std::string_view cell = rows.GetCell(row, static_cast<std::size_t>(column));
    if (cell.empty()) {
      m_record.SetNoValue(position);
    } else if (m_layout.isString[field]) {
      m_record.SetText(position, cell);
    } else {
      double number = 0.0;
      if (ParseNumberCell(cell, number)) {
        m_record.SetNumber(position, number);
      } else if (m_invalidAsMissing) {
        m_record.SetNoValue(position);
      } else {
        failure.failed = true;
        failure.row = row;
        failure.exitStatus = kExitInput;
        failure.message =
            m_sourceName + ":" +
            std::to_string(rows.GetCellLine(row, static_cast<std::size_t>(column))) + ":" +
            std::to_string(column + 1) + ": " + QuoteForMessage(cell) +
            " in numeric field \"" + m_layout.fieldNames[field] +
            "\" is not a number (--invalid-as-missing scores it as missing)";
        return false;
      }
    }
  }
  return true;
}

void BlockScorer::ScoreBlock(const CsvRows& rows, std::string& out, RowFailure& failure) {
  CaseOutcome outcome;
  for (std::size_t row = 0; row < rows.GetRowCount(); ++row) {
    const std::size_t cellCount = rows.GetCellCount(row);
    if (cellCount > m_layout.width) {
      failure.failed = true;
      failure.row = row;
      failure.exitStatus = kExitInput;
      failure.message = m_sourceName + ":" + std::to_string(rows.GetLine(row)) + ": row of " +
                        std::to_string(cellCount) + " cells, the header has " +
                        std::to_string(m_layout.width);
      return;
    }
    if (!FillRecord(rows, row, failure)) return;

    // A reused result keeps the last case's prediction and confidence
    // until the model sets them again; start every case from none.
    if (m_result != nullptr) {
      m_result->SetPrediction(nullptr);
      m_result->SetConfidence(-1.0);
    }
    const KVScore::KVStatus status = m_model->GetScore(&m_record, m_result, false);
    if (status.IsError()) {
      failure.failed = true;
      failure.row = row;
      failure.exitStatus = kExitModelRejected;
      failure.message = m_sourceName + ":" + std::to_string(rows.GetLine(row)) +
                        ": scoring failed with status code " +
                        std::to_string(status.GetErrorCode());
      return;
    }

    outcome.hasPrediction = false;
    outcome.confidence = -1.0;
    outcome.ruleIds = nullptr;
    if (m_result != nullptr) {
      if (const KVZantor_931::ScoreValue* prediction = m_result->GetPrediction()) {
        outcome.hasPrediction = true;
        outcome.prediction = prediction->GetString();
      }
      outcome.confidence = m_result->GetConfidence();
      if (m_result->GetScoreResultType() == ScoreResult::kRuleSetResult) {
        outcome.ruleIds = &static_cast<const RuleSetResult*>(m_result)->GetRuleIDFireList();
      }
    }

    if (m_format == OutputFormat::kJsonLines) {
      AppendJsonOutcome(out, outcome);
      continue;
    }
    const std::string_view rowData = rows.GetRowData(row);
    if (!CsvCellNeedsQuotes(rowData)) {
      // No cell needs quotes: the cells go out as they are, comma-separated,
      // written into the output in one step.
      const std::size_t start = out.size();
      const std::size_t commas = m_layout.width > 0 ? m_layout.width - 1 : 0;
      out.resize(start + rowData.size() + commas);
      char* p = &out[start];
      for (std::size_t cell = 0; cell < m_layout.width; ++cell) {
        if (cell > 0) *p++ = ',';
        if (cell < cellCount) {
          const std::string_view text = rows.GetCell(row, cell);
          if (!text.empty()) std::memcpy(p, text.data(), text.size());
          p += text.size();
        }
      }
    } else {
      for (std::size_t cell = 0; cell < m_layout.width; ++cell) {
        if (cell > 0) out.push_back(',');
        if (cell < cellCount) AppendCsvCell(out, rows.GetCell(row, cell));
      }
    }
    AppendCsvOutcome(out, outcome);
    out.push_back('\n');
  }
}

}  // namespace ruleset_cli
