// The exit statuses of ruleset-score, and the exception that ends a run
// with one of them. Each step of a run that meets an error writes its
// message (messages.h) and throws ExitRequest; main returns the status.
#ifndef CLI_EXIT_STATUS_H_
#define CLI_EXIT_STATUS_H_

namespace ruleset_cli {

enum ExitStatus : int {
  kExitOk = 0,
  kExitModelRejected = 1,  // the model was refused, or scoring failed
  kExitUsage = 2,          // the command line is wrong
  kExitInput = 3,          // a file cannot be read or written, or the input is wrong
};

// Ends the run with `status`; the message has been written already.
struct ExitRequest {
  ExitStatus status;
};

}  // namespace ruleset_cli

#endif  // CLI_EXIT_STATUS_H_
