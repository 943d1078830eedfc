#include "cli/pipeline/coverage_feed.h"

namespace ruleset_cli {

void CoverageFeed::Count(const RuleSetBatchEntry& entry, const KVZantor_931::RuleSetBatch* batch,
                         std::size_t index, const ruleset_csv::CsvRows& rows, std::size_t row) {
  int target = -1;
  if (m_outcomeColumn >= 0 &&
      static_cast<std::size_t>(m_outcomeColumn) < rows.GetCellCount(row)) {
    target = m_outcomes.Of(rows.GetCell(row, static_cast<std::size_t>(m_outcomeColumn)));
  }
  const std::uint32_t* offsets = entry.firedOffsets(batch);
  const std::uint32_t begin = offsets[index];
  m_counter.Add(entry.firedRules(batch) + begin, offsets[index + 1] - begin,
                entry.positions(batch)[index], entry.confidences(batch)[index], target);
}

}  // namespace ruleset_cli
