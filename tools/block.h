// Block: a block of input rows on its way through the workers, with the
// output text they gave, and ReadBlock, which fills one from the reader.
// A block belongs to one thread at a time: the reader's, then a worker's,
// then the writer's.
#ifndef TOOLS_BLOCK_H_
#define TOOLS_BLOCK_H_

#include <cstddef>
#include <string>

#include "block_scorer.h"
#include "csv_reader.h"

namespace ruleset_cli {

// Sizes of a block: it ends at whichever limit comes first.
inline constexpr std::size_t kBlockRows = 8192;
inline constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
// The first blocks hold at most kFirstBlockRows rows; later ones as many as
// keep the output of a block near kBlockOutputBytes, judged by the blocks
// written so far (a row's output can be far longer than its input: a model
// of many rules lists thousands of identifiers per row).
inline constexpr std::size_t kFirstBlockRows = 256;
inline constexpr std::size_t kBlockOutputBytes = std::size_t{4} << 20;

struct Block {
  CsvRows rows;
  std::string output;
  RowFailure failure;
  std::string readError;  // an input error met after the block's rows
  bool done = false;      // scored; guarded by the worker pool's lock
};

// Reads up to one block of at most `maxRows` rows into `block`, emptied
// first (its buffers keep their capacity). Returns false when the input had
// no row left; an input error ends the block and is kept in it.
bool ReadBlock(CsvReader& reader, Block& block, std::size_t maxRows = kBlockRows);

}  // namespace ruleset_cli

#endif  // TOOLS_BLOCK_H_
