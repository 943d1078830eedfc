// RunProcess: runs a program the way a user runs it from a shell, with its
// standard input read from a file and both outputs captured, under a time
// limit, and reports how it ended. Tests of the built programs use it.
//
// The interface names files and arguments only; POSIX systems run the
// program with fork and exec, Windows with CreateProcess (arguments quoted
// by the C runtime's rules) and a watchdog thread for the time limit.
// Thread-compatible: concurrent calls need distinct files.
#ifndef TESTS_SUPPORT_PROCESS_RUNNER_H_
#define TESTS_SUPPORT_PROCESS_RUNNER_H_

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// Relative paths of files are taken from the working directory.
struct ProcessOptions {
  // The directory the program starts in; empty: the caller's.
  std::string workingDirectory;
  // The file read as standard input; empty: an empty input.
  std::string standardInput;
  // The file written as standard output instead of capturing it (for
  // example "/dev/full"); empty: captured.
  std::string standardOutput;
  // When not zero, standard output is read through a pipe whose reading
  // end is closed once this many bytes have arrived, as a reader such as
  // `head -c N` stops early; `out` holds the bytes read.
  std::size_t closeOutputAfter = 0;
  // A program still running after this many seconds is killed.
  int timeoutSeconds = 120;
};

struct ProcessOutcome {
  // The exit status, 128 + N for a process ended by signal N (POSIX), -1
  // when the program could not be started.
  int status = -1;
  bool timedOut = false;
  std::string out;  // empty when standard output went to a file
  std::string err;
};

// Runs `command`: the program (looked up on PATH when it holds no
// directory) and its arguments. Returns once it has ended.
ProcessOutcome RunProcess(const std::vector<std::string>& command,
                          const ProcessOptions& options = ProcessOptions());

}  // namespace testing_support

#endif  // TESTS_SUPPORT_PROCESS_RUNNER_H_
