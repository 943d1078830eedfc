#include "cli/pipeline/coverage_feed.h"

namespace ruleset_cli {

void CoverageFeed::Count(const RuleSetBatchEntry& entry, const KVZantor_931::RuleSetBatch* batch,
                         std::size_t count, const ruleset_csv::CsvRows& rows, std::size_t row,
                         const int* invalidFields) {
  ruleset_report::CaseChunk chunk;
  chunk.offsets = entry.firedOffsets(batch);
  chunk.fired = entry.firedRules(batch);
  chunk.positions = entry.positions(batch);
  chunk.confidences = entry.confidences(batch);
  chunk.invalid = invalidFields;
  chunk.count = count;
  if (m_outcomeColumn >= 0) {
    const auto column = static_cast<std::size_t>(m_outcomeColumn);
    m_targets.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      m_targets[i] =
          column < rows.GetCellCount(row + i) ? m_outcomes.Of(rows.GetCell(row + i, column)) : -1;
    }
    chunk.targets = m_targets.data();
  }
  m_counter.Add(chunk);
}

}  // namespace ruleset_cli
