#include "cli/pipeline/block_pipeline.h"

#include <cstdint>
#include <deque>
#include <string>
#include <system_error>

#include "cli/messages.h"
#include "cli/pipeline/block.h"
#include "cli/pipeline/worker_pool.h"

namespace ruleset_cli {

using ruleset_csv::CsvReader;

namespace {

// The blocks of one run and where each is: idle, or pending (read and
// handed to a scorer, waiting to be written, in input order).
struct BlockQueue {
  std::vector<std::unique_ptr<Block>> blocks;
  std::vector<Block*> idle;
  std::deque<Block*> pending;
  bool inputDone = false;
  std::size_t blockRows = kFirstBlockRows;  // of the next block read
};

// Has `block` scored on: by the workers of `pool` or, without one, by
// `scorer` at once.
void ScoreOn(Block* block, BlockScorer& scorer, WorkerPool* pool, bool first) {
  if (pool != nullptr) {
    pool->Submit(block, first);
  } else {
    block->ScoreSome(scorer);
    block->done = true;
  }
}

// Reads into idle blocks and has them scored until no block is idle, the
// input is done, or no input is ready while blocks wait to be written.
void StartBlocks(CsvReader& reader, BlockScorer& scorer, WorkerPool* pool, BlockQueue& queue) {
  while (!queue.inputDone && !queue.idle.empty()) {
    Block* block = queue.idle.back();
    const BlockRead read = ReadBlock(reader, *block, queue.blockRows, !queue.pending.empty());
    if (read == BlockRead::kEndOfInput) {
      queue.inputDone = true;
      return;
    }
    if (read == BlockRead::kNothingYet) return;
    queue.idle.pop_back();
    if (!block->readError.empty()) queue.inputDone = true;
    // A block cut short by an idle input goes out before more is read.
    // (Decided before the block is handed on: a worker changes it then.)
    const bool cutShort = block->rows.GetRowCount() < queue.blockRows &&
                          block->rows.GetDataBytes() < kBlockBytes && block->readError.empty();
    ScoreOn(block, scorer, pool, false);
    queue.pending.push_back(block);
    if (cutShort) return;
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
                       OutputSink& sink, Progress& progress, const ThreadStarter& start) {
  const bool parallel = scorers.size() > 1;
  BlockQueue queue;
  const std::size_t inFlight = parallel ? 2 * scorers.size() : 1;
  for (std::size_t i = 0; i < inFlight; ++i) {
    queue.blocks.push_back(std::make_unique<Block>());
    // A written block is read into next, so the blocks keep their turn
    // and the input's blocks go to the workers in turn.
    queue.blocks.back()->worker = i % scorers.size();
    queue.idle.push_back(queue.blocks.back().get());
  }
  // Declared after the blocks: its threads stop before the blocks go.
  std::unique_ptr<WorkerPool> pool;
  if (parallel) {
    try {
      pool = std::make_unique<WorkerPool>(scorers, start);
    } catch (const std::system_error& e) {
      Message("cannot start " + std::to_string(scorers.size()) + " scoring threads: " + e.what());
      throw ExitRequest{kExitInput};
    }
  }

  std::uint64_t rowsWritten = 0;
  for (;;) {
    StartBlocks(reader, *scorers.front(), pool.get(), queue);
    if (queue.pending.empty()) {
      if (queue.inputDone) return kExitOk;
      continue;  // nothing to write; wait for input
    }
    Block* block = queue.pending.front();
    if (pool) pool->Wait(block);
    sink.Write(block->output);
    const bool failed = block->failure.cause != RowFailure::kNone;
    const std::size_t written = failed ? block->failure.row : block->nextRow;
    queue.blockRows =
        NextBlockRows(queue.blockRows, written - block->rowsWritten, block->output.size());
    block->output.clear();
    rowsWritten += written - block->rowsWritten;
    block->rowsWritten = written;
    progress.Update(rowsWritten);
    if (!block->Finished()) {
      // Its output reached the bound; it goes on first, being the one
      // written next.
      ScoreOn(block, *scorers.front(), pool.get(), true);
      continue;
    }
    queue.pending.pop_front();
    const ExitStatus status = StatusAfter(*block, progress);
    if (status != kExitOk) return status;
    queue.idle.push_back(block);
  }
}

}  // namespace ruleset_cli
