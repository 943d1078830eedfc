// Block: a block of input rows on its way through the workers, with the
// output text they gave, and ReadBlock, which fills one from the reader.
// A block belongs to one thread at a time: the reader's, then a worker's,
// then the writer's.
#ifndef CLI_PIPELINE_BLOCK_H_
#define CLI_PIPELINE_BLOCK_H_

#include <cstddef>
#include <string>

#include "cli/pipeline/block_scorer.h"
#include "csv/csv_reader.h"

namespace ruleset_cli {

// Sizes of a block: it ends at whichever limit comes first. A block's
// bytes, the cells found in them and its output stay within what one
// core keeps in its own cache (about 1 MiB), and the blocks in flight
// within the cache the cores share; blocks several times larger went to
// memory for their row index and output, most of all with several
// workers.
inline constexpr std::size_t kBlockRows = 2048;
inline constexpr std::size_t kBlockBytes = std::size_t{256} << 10;
// The output of a block is written whenever it reaches this size, and the
// block's scoring then goes on where it stopped: memory depends on the
// longest output row, not on how many rows a block holds.
inline constexpr std::size_t kBlockOutputBytes = std::size_t{4} << 20;
// Rows of the first block read; later blocks follow NextBlockRows.
inline constexpr std::size_t kFirstBlockRows = 256;

// Rows for the next block, after a piece of `pieceRows` rows gave
// `pieceBytes` of output while blocks held `rows` rows: twice as many, up
// to kBlockRows, but no more than one output piece is expected to hold
// (at least one). A block that needs several pieces is scored piece after
// piece, since each piece waits to be written, so wide rows in large
// blocks would leave the other workers idle.
inline std::size_t NextBlockRows(std::size_t rows, std::size_t pieceRows,
                                 std::size_t pieceBytes) {
  std::size_t next = rows < kBlockRows / 2 ? 2 * rows : kBlockRows;
  if (pieceRows > 0) {
    const std::size_t bytesPerRow = pieceBytes / pieceRows > 0 ? pieceBytes / pieceRows : 1;
    const std::size_t fit = kBlockOutputBytes / bytesPerRow;
    if (fit < next) next = fit;
  }
  return next > 0 ? next : 1;
}
// A block of a live feed ends when no further input came for this long,
// so that its rows are scored and written while the feed is idle.
inline constexpr int kIdleInputMilliseconds = 50;

struct Block {
  ruleset_csv::CsvRows rows;
  std::string output;      // the lines of rows scored and not yet written
  std::size_t nextRow = 0;  // the first row not scored
  std::size_t rowsWritten = 0;
  RowFailure failure;
  std::string readError;  // an input error met after the block's rows
  bool done = false;      // scored up to nextRow; guarded by the worker pool's lock
  std::size_t worker = 0;  // the worker of a WorkerPool meant to score it

  // Every row is scored, or a row failed.
  bool Finished() const {
    return failure.cause != RowFailure::kNone || nextRow >= rows.GetRowCount();
  }
  // Scores on from nextRow until the output reaches kBlockOutputBytes.
  // The rows and cells of the plain lines are found here, on the scoring
  // thread: the reader only copies them in runs.
  void ScoreSome(BlockScorer& scorer) {
    rows.IndexCells();
    nextRow = scorer.ScoreRows(rows, nextRow, kBlockOutputBytes, output, failure);
  }
};

enum class BlockRead {
  kEndOfInput,  // no row was left
  kRows,        // the block holds rows, or an input error
  kNothingYet,  // no input came within kIdleInputMilliseconds
};

// Reads up to one block of rows, at most `maxRows` (1 to kBlockRows), into
// `block`, emptied first (its buffers keep their capacity). An input error
// ends the block and is kept in it. When the reader has nothing buffered
// and no input is ready, it waits kIdleInputMilliseconds and then ends the
// block; an empty block waits so only when `othersPending` (it would block
// until input comes otherwise).
BlockRead ReadBlock(ruleset_csv::CsvReader& reader, Block& block, std::size_t maxRows,
                    bool othersPending);

}  // namespace ruleset_cli

#endif  // CLI_PIPELINE_BLOCK_H_
