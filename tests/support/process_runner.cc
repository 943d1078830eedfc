#include "support/process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/file_text.h"

namespace testing_support {

namespace {

// A new empty file under the temporary directory; empty on failure.
std::string MakeTemporaryFile(const char* label) {
  std::string pattern = std::string("/tmp/") + label + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return "";
  ::close(fd);
  return pattern;
}

// In the child after fork: only calls that are safe there, then the program.
[[noreturn]] void StartChild(const std::vector<char*>& argv, const ProcessOptions& options,
                             const std::string& outPath, const std::string& errPath) {
  if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
    ::_exit(127);
  }
  const char* inPath = options.standardInput.empty() ? "/dev/null" : options.standardInput.c_str();
  const int in = ::open(inPath, O_RDONLY);
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0 || err < 0) ::_exit(127);
  if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
      ::dup2(err, STDERR_FILENO) < 0) {
    ::_exit(127);
  }
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// Waits for `pid`, killing it once the time limit has passed.
int WaitFor(pid_t pid, int timeoutSeconds, bool& timedOut) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  auto pause = std::chrono::microseconds(200);
  int raw = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &raw, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    if (!timedOut && std::chrono::steady_clock::now() > deadline) {
      timedOut = true;
      ::kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(10)) pause *= 2;
  }
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

ProcessOutcome RunProcess(const std::vector<std::string>& command,
                          const ProcessOptions& options) {
  ProcessOutcome outcome;
  if (command.empty()) return outcome;
  const std::string capturedOut = MakeTemporaryFile("process_out");
  const std::string errPath = MakeTemporaryFile("process_err");
  const std::string outPath =
      options.standardOutput.empty() ? capturedOut : options.standardOutput;
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  if (!capturedOut.empty() && !errPath.empty()) {
    const pid_t pid = ::fork();
    if (pid == 0) StartChild(argv, options, outPath, errPath);
    if (pid > 0) outcome.status = WaitFor(pid, options.timeoutSeconds, outcome.timedOut);
  }
  if (options.standardOutput.empty()) outcome.out = ReadFile(capturedOut);
  outcome.err = ReadFile(errPath);
  if (!capturedOut.empty()) ::unlink(capturedOut.c_str());
  if (!errPath.empty()) ::unlink(errPath.c_str());
  return outcome;
}

}  // namespace testing_support
