#include "block_pipeline.h"

#include <algorithm>
#include <cstdint>
#include <deque>

#include "block.h"
#include "messages.h"
#include "worker_pool.h"

namespace ruleset_cli {

namespace {

// The blocks of one run and where each is: idle, or pending (read and
// handed to a scorer, waiting to be written, in input order).
struct BlockQueue {
  std::vector<std::unique_ptr<Block>> blocks;
  std::vector<Block*> idle;
  std::deque<Block*> pending;
  bool inputDone = false;
  std::size_t maxRows = kFirstBlockRows;
};

// Reads into idle blocks and has them scored, on the workers of `pool` or,
// without one, by `scorer` at once, until no block is idle or the input is
// done.
void StartBlocks(CsvReader& reader, BlockScorer& scorer, WorkerPool* pool, BlockQueue& queue) {
  while (!queue.inputDone && !queue.idle.empty()) {
    Block* block = queue.idle.back();
    if (!ReadBlock(reader, *block, queue.maxRows)) {
      queue.inputDone = true;
      return;
    }
    queue.idle.pop_back();
    if (!block->readError.empty()) queue.inputDone = true;
    if (pool != nullptr) {
      pool->Submit(block);
    } else {
      scorer.ScoreBlock(block->rows, block->output, block->failure);
      block->done = true;
    }
    queue.pending.push_back(block);
  }
}

// The status that a written block ends the run with, kExitOk when the run
// goes on; the message of a failure is written.
ExitStatus StatusAfter(const Block& block, Progress& progress) {
  if (block.failure.cause != RowFailure::kNone) {
    progress.Finish();
    Message(block.failure.message);
    return block.failure.cause == RowFailure::kScoringError ? kExitModelRejected : kExitInput;
  }
  if (!block.readError.empty()) {
    progress.Finish();
    Message(block.readError);
    return kExitInput;
  }
  return kExitOk;
}

}  // namespace

ExitStatus ScoreBlocks(CsvReader& reader, const std::vector<std::unique_ptr<BlockScorer>>& scorers,
                       OutputSink& sink, Progress& progress) {
  const bool parallel = scorers.size() > 1;
  BlockQueue queue;
  const std::size_t inFlight = parallel ? 2 * scorers.size() : 1;
  for (std::size_t i = 0; i < inFlight; ++i) {
    queue.blocks.push_back(std::make_unique<Block>());
    queue.idle.push_back(queue.blocks.back().get());
  }
  // Declared after the blocks: its threads stop before the blocks go.
  std::unique_ptr<WorkerPool> pool;
  if (parallel) pool = std::make_unique<WorkerPool>(scorers);

  std::uint64_t rowsWritten = 0;
  for (;;) {
    StartBlocks(reader, *scorers.front(), pool.get(), queue);
    if (queue.pending.empty()) return kExitOk;
    Block* block = queue.pending.front();
    queue.pending.pop_front();
    if (pool) pool->Wait(block);
    sink.Write(block->output);
    const bool failed = block->failure.cause != RowFailure::kNone;
    rowsWritten += failed ? block->failure.row : block->rows.GetRowCount();
    const std::size_t rows = block->rows.GetRowCount();
    if (rows > 0) {
      const std::size_t perRow = block->output.size() / rows + 1;
      queue.maxRows = std::clamp<std::size_t>(kBlockOutputBytes / perRow, 16, kBlockRows);
    }
    progress.Update(rowsWritten);
    const ExitStatus status = StatusAfter(*block, progress);
    if (status != kExitOk) return status;
    queue.idle.push_back(block);
  }
}

}  // namespace ruleset_cli
