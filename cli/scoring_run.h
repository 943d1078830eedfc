// RunScoring: one run of ruleset-score from its options to its exit
// status: the plug-in loaded, the document translated, the input scored
// into the output, each failure reported on standard error. The program's
// main and the fuzz target of the whole program both run it.
#ifndef CLI_SCORING_RUN_H_
#define CLI_SCORING_RUN_H_

#include "cli/options.h"

namespace ruleset_cli {

// The run's exit status (exit_status.h); its messages are written.
int RunScoring(const Options& options);

}  // namespace ruleset_cli

#endif  // CLI_SCORING_RUN_H_
