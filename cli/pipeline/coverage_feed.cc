#include "cli/pipeline/coverage_feed.h"

namespace ruleset_cli {

void CoverageFeed::Count(const RuleSetBatchEntry& entry, const KVZantor_931::RuleSetBatch* batch,
                         std::size_t count, const ruleset_csv::CsvRows& rows, std::size_t row,
                         const int* invalidFields) {
  const std::uint32_t* offsets = entry.firedOffsets(batch);
  const std::uint32_t* fired = entry.firedRules(batch);
  const int* positions = entry.positions(batch);
  const double* confidences = entry.confidences(batch);
  const auto column = static_cast<std::size_t>(m_outcomeColumn);
  for (std::size_t i = 0; i < count; ++i) {
    if (invalidFields != nullptr && invalidFields[i] >= 0) {
      m_counter.AddInvalid();
      continue;
    }
    int target = -1;
    if (m_outcomeColumn >= 0 && column < rows.GetCellCount(row + i)) {
      target = m_outcomes.Of(rows.GetCell(row + i, column));
    }
    m_counter.Add(fired + offsets[i], offsets[i + 1] - offsets[i], positions[i], confidences[i],
                  target);
  }
}

}  // namespace ruleset_cli
