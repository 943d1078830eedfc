/*
 * Refills a reused block row by row; both limits are tested before each row, so the last row read
 * may carry the data past kBlockBytes.
 */
#include "block.h"

namespace ruleset_cli {

bool ReadBlock(CsvReader& reader, Block& block, std::size_t maxRows) {
  block.rows.Clear();
  block.output.clear();
  block.failure = RowFailure();
  block.readError.clear();
  try {
    while (block.rows.GetRowCount() < maxRows && block.rows.GetDataBytes() < kBlockBytes) {
      if (!reader.ReadRow(block.rows)) break;
    }
  } catch (const CsvError& e) {
    block.readError = e.what();
  }
  return block.rows.GetRowCount() > 0 || !block.readError.empty();
}

}  // namespace ruleset_cli
