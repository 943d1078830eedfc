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

struct Block {
  CsvRows rows;
  std::string output;
  RowFailure failure;
  std::string readError;  // an input error met after the block's rows
  bool done = false;      // scored; guarded by the worker pool's lock
};

// Reads up to one block of rows into `block`, emptied first (its buffers
// keep their capacity). Returns false when the input had no row left; an
// input error ends the block and is kept in it.
bool ReadBlock(CsvReader& reader, Block& block);

}  // namespace ruleset_cli

#endif  // TOOLS_BLOCK_H_
