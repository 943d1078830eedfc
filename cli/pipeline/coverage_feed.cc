/*
 * Gathers one chunk of scored cases for the coverage counter. The chunk points straight at the
 * batch's result arrays; positions and confidences are replaced by adjusted copies only when the
 * standard result is enabled, and true outcomes are looked up from the rows' cells.
 */
#include "cli/pipeline/coverage_feed.h"

namespace ruleset_cli {

void CoverageFeed::Count(const RuleSetBatchEntry& entry, const KVZantor_931::RuleSetBatch* batch,
                         std::size_t count, const ruleset_csv::CsvRows& rows, std::size_t row,
                         const ruleset_frontend::StandardResult& standard,
                         const int* invalidFields) {
  ruleset_report::CaseChunk chunk;
  chunk.offsets = entry.firedOffsets(batch);
  chunk.fired = entry.firedRules(batch);
  chunk.positions = entry.positions(batch);
  chunk.confidences = entry.confidences(batch);
  chunk.invalid = invalidFields;
  chunk.count = count;
  if (standard.Enabled()) {
    m_positions.resize(count);
    m_confidences.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      // Offsets 0, 2, 2 give two fired rules for case 0 and none for case 1; count + 1 offsets are
      // read.
      const std::size_t fired = chunk.offsets[i + 1] - chunk.offsets[i];
      m_positions[i] = standard.Position(chunk.positions[i], fired);
      m_confidences[i] = standard.Confidence(chunk.confidences[i], fired);
    }
    chunk.positions = m_positions.data();
    chunk.confidences = m_confidences.data();
  }
  if (m_outcomeColumn >= 0) {
    const auto column = static_cast<std::size_t>(m_outcomeColumn);
    m_targets.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      // A row too short to hold the column gets -1.
      m_targets[i] =
          column < rows.GetCellCount(row + i) ? m_outcomes.Of(rows.GetCell(row + i, column)) : -1;
    }
    chunk.targets = m_targets.data();
  }
  m_counter.Add(chunk);
}

}  // namespace ruleset_cli
