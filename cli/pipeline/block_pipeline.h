// ScoreBlocks: the scoring of all rows of the input, block by block. With
// one scorer the blocks are read, scored and written one after the other;
// with N scorers up to 2 N blocks are in flight, scored by a WorkerPool and
// written in input order, so the output does not depend on N.
#ifndef CLI_PIPELINE_BLOCK_PIPELINE_H_
#define CLI_PIPELINE_BLOCK_PIPELINE_H_

#include <memory>
#include <vector>

#include "cli/exit_status.h"
#include "cli/output_sink.h"
#include "cli/pipeline/block_scorer.h"
#include "cli/pipeline/worker_pool.h"
#include "cli/progress.h"
#include "csv/csv_reader.h"

namespace ruleset_cli {

// Reads the rows left in `reader`, scores them with `scorers` (one or
// more) and writes their lines to `sink`. At the first row that cannot be
// read or scored, the lines before it are written, the row's message is
// written to standard error and its status returned; kExitOk when every
// row was scored. Exceptions of the sink and of the scorers pass through.
// The workers' threads are started by `start`; when one cannot be, the
// run ends with ExitRequest{kExitInput} after a message, before any row.
ExitStatus ScoreBlocks(ruleset_csv::CsvReader& reader,
                       const std::vector<std::unique_ptr<BlockScorer>>& scorers, OutputSink& sink,
                       Progress& progress, const ThreadStarter& start = StartThread);

}  // namespace ruleset_cli

#endif  // CLI_PIPELINE_BLOCK_PIPELINE_H_
