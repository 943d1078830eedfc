/*
 * Refills a Block from the CSV reader and tells the caller whether it now holds something to
 * score, the input has ended or nothing has come yet.
 */
#include "cli/pipeline/block.h"

namespace ruleset_cli {

using ruleset_csv::CsvError;
using ruleset_csv::CsvReader;

BlockRead ReadBlock(CsvReader& reader, Block& block, std::size_t maxRows, bool othersPending) {
  block.rows.Clear();
  block.output.clear();
  block.nextRow = 0;
  block.rowsWritten = 0;
  block.failure = RowFailure();
  block.readError.clear();
  try {
    while (block.rows.GetRowCount() < maxRows && block.rows.GetDataBytes() < kBlockBytes) {
      if ((othersPending || block.rows.GetRowCount() > 0) &&
          !reader.WaitForInput(kIdleInputMilliseconds)) {
        return block.rows.GetRowCount() > 0 ? BlockRead::kRows : BlockRead::kNothingYet;
      }
      // Whole plain lines in one piece where they come, any other row on
      // its own.
      if (reader.ReadRun(block.rows, maxRows - block.rows.GetRowCount()) > 0) continue;
      if (!reader.ReadRow(block.rows)) break;
    }
  } catch (const CsvError& e) {
    // Rows read before the error stay in the block, so they are scored and written before it is
    // reported.
    block.readError = e.what();
  }
  // An error without rows still counts as kRows; as kEndOfInput its message would be lost.
  return block.rows.GetRowCount() > 0 || !block.readError.empty() ? BlockRead::kRows
                                                                   : BlockRead::kEndOfInput;
}

}  // namespace ruleset_cli
