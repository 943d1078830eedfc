// ruleset-score: scores the cases of a CSV file with a PMML rule-set model.
//
// It plays the part of a scoring engine: loads the plug-in library, asks it
// for a translator through GiveMyTranslator, parses the document with the
// hardened XML parser, translates it once and scores the rows in blocks
// through the plug-in's batch entry. With --threads N, N workers share the
// one model, each with its own batch; each block is scored by one worker,
// and blocks are written in input order, so the output does not depend on
// N.
#include <optional>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/port/port.h"
#include "cli/scoring_run.h"

int main(int argc, char** argv) {
  if (!ruleset_port::PrepareStandardStreams()) {
    ruleset_cli::Message("a closed standard stream cannot be opened on the null device");
    return ruleset_cli::kExitInput;
  }
  ruleset_cli::Options options;
  if (const std::optional<ruleset_cli::ExitStatus> status =
          ruleset_cli::ParseCommandLine(argc, argv, options)) {
    return *status;
  }
  return ruleset_cli::RunScoring(options);
}
