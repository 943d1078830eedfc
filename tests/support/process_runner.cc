/*
 * Runs a program with redirected standard streams and gathers its outcome, with one implementation
 * for Windows and one for POSIX. RunProcess makes temporary files for the streams to be captured,
 * starts the child on them, waits under the time limit, then reads the files back and removes
 * them. Because these are files, the parent need not drain them while the child runs. Only when
 * closeOutputAfter is set does a pipe carry standard output; it is read up to that many bytes and
 * closed, possibly while the child is still running.
 */
#include "tests/support/process_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/file_text.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testing_support {

namespace {

#if defined(_WIN32)

// A new empty file under the temporary directory; empty on failure.
std::string MakeTemporaryFile(const char* label) {
  char dir[MAX_PATH];
  char path[MAX_PATH];
  const DWORD n = GetTempPathA(sizeof dir, dir);
  // GetTempPathA answers 0 on failure and the needed size when the buffer is too small, so both
  // are refused. The 0 passed to GetTempFileNameA makes it choose a unique name and create the
  // file.
  if (n == 0 || n >= sizeof dir || GetTempFileNameA(dir, label, 0, path) == 0) return "";
  return path;
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

// One argument as the C runtime's parser reads it back: quoted when it is
// empty or holds white space or quotes; backslashes are doubled where they
// come before a quote, the closing one included.
void AppendQuoted(std::string& line, const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += arg;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Doubling keeps the pending backslashes literal and the extra one escapes the quote: one
      // backslash before a quote becomes three.
      line.append(2 * backslashes + 1, '\\');
    } else {
      // Backslashes that do not come before a quote are literal to the parser, so they are copied
      // unchanged.
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

// The TRUE in the security attributes makes the handle inheritable, which the child needs to use
// it. Failure gives INVALID_HANDLE_VALUE, not null.
HANDLE OpenInherited(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Accepts both marks of a handle that is not open, null and INVALID_HANDLE_VALUE. Resetting to
// null makes a second call harmless, as happens with pipeRead in RunProcess.
void CloseIfOpen(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

// Starts the program with the given standard handles (all inherited) and
// returns its process handle, or null.
HANDLE Start(const std::vector<std::string>& command, const ProcessOptions& options,
             HANDLE in, HANDLE out, HANDLE err) {
  std::string line;
  for (const std::string& arg : command) {
    if (!line.empty()) line += ' ';
    AppendQuoted(line, arg);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const char* dir = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
  // With no application name given, Windows takes the program from the first part of the line and
  // searches for it. The TRUE turns on handle inheritance, without which the standard handles
  // would not reach the child.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir, &startup,
                      &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

// Reads up to `limit` bytes of `pipe` into `text`, then closes it.
void ReadThenClose(HANDLE& pipe, std::size_t limit, std::string& text) {
  char buffer[4096];
  while (text.size() < limit) {
    DWORD got = 0;
    // Never asks for more than is left, so the limit is exact: with 5000, a first read of 4096
    // leaves at most 904 for the next.
    const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, limit - text.size()));
    // The global scope picks the Windows call over this namespace's own ReadFile. It fails once
    // the writing end is closed and the pipe is empty, which ends the loop.
    if (!::ReadFile(pipe, buffer, want, &got, nullptr) || got == 0) break;
    text.append(buffer, got);
  }
  CloseIfOpen(pipe);
}

#else  // POSIX

std::string MakeTemporaryFile(const char* label) {
  std::string pattern = std::string("/tmp/") + label + ".XXXXXX";
  // Replaces the X characters in place, so afterwards pattern holds the name of the file created.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return "";
  ::close(fd);
  return pattern;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

// In the child after fork: only calls that are safe there, then the
// program. `pipeOut`, when not negative, is the writing end for standard
// output.
[[noreturn]] void StartChild(const std::vector<char*>& argv, const ProcessOptions& options,
                             const std::string& outPath, const std::string& errPath,
                             int pipeOut) {
  // Must come before the files are opened, so that their relative paths are resolved from the new
  // directory. A failed step in this function ends the child with 127.
  if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
    ::_exit(127);
  }
  const char* inPath = options.standardInput.empty() ? "/dev/null" : options.standardInput.c_str();
  const int in = ::open(inPath, O_RDONLY);
  const int out =
      pipeOut >= 0 ? pipeOut : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0 || err < 0) ::_exit(127);
  if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
      ::dup2(err, STDERR_FILENO) < 0) {
    ::_exit(127);
  }
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// Reads up to `limit` bytes of `fd` into `text` until the deadline, then
// closes it.
void ReadThenClose(int fd, std::size_t limit, std::chrono::steady_clock::time_point deadline,
                   std::string& text) {
  char buffer[4096];
  while (text.size() < limit && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    // Waits at most 100 ms at a time, so the deadline is checked again even when the program
    // writes nothing. An interrupted poll is simply retried.
    if (::poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
    // Zero means that every writing end has been closed.
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
}

// Waits for `pid`, killing it once the deadline has passed.
int WaitFor(pid_t pid, std::chrono::steady_clock::time_point deadline, bool& timedOut) {
  // The pause doubles from 200 microseconds up to 12.8 ms: short programs are noticed quickly and
  // long ones cost little polling.
  auto pause = std::chrono::microseconds(200);
  int raw = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &raw, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    // The flag makes the kill happen once. The loop then goes on until waitpid has collected the
    // child, so no zombie is left.
    if (!timedOut && std::chrono::steady_clock::now() > deadline) {
      timedOut = true;
      ::kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(10)) pause *= 2;
  }
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  // A child killed at the deadline by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

#endif

}  // namespace

#if defined(_WIN32)

ProcessOutcome RunProcess(const std::vector<std::string>& command,
                          const ProcessOptions& options) {
  ProcessOutcome outcome;
  if (command.empty()) return outcome;
  const bool piped = options.closeOutputAfter > 0;
  const bool captured = !piped && options.standardOutput.empty();
  const std::string capturedOut = captured ? MakeTemporaryFile("out") : "";
  const std::string errPath = MakeTemporaryFile("err");
  // Relative files are taken from the working directory, as a shell would.
  const auto inDirectory = [&](const std::string& path) {
    // The parent opens these files itself, in its own directory, so relative paths need the
    // prefix. A leading slash or backslash, or a colon anywhere, marks a path to be left alone.
    if (options.workingDirectory.empty() || path.empty() || path[0] == '/' ||
        path[0] == '\\' || path.find(':') != std::string::npos) {
      return path;
    }
    return options.workingDirectory + "\\" + path;
  };
  HANDLE in = OpenInherited(
      options.standardInput.empty() ? "NUL" : inDirectory(options.standardInput), false);
  HANDLE out = nullptr;
  HANDLE pipeRead = nullptr;
  if (piped) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (CreatePipe(&pipeRead, &out, &inherit, 0)) {
      // The child must not inherit the reading end; while it held one, its writes would not fail
      // after the parent had closed its own.
      SetHandleInformation(pipeRead, HANDLE_FLAG_INHERIT, 0);
    }
  } else {
    out = OpenInherited(captured ? capturedOut : inDirectory(options.standardOutput), true);
  }
  HANDLE err = errPath.empty() ? INVALID_HANDLE_VALUE : OpenInherited(errPath, true);

  HANDLE process = nullptr;
  if (in != INVALID_HANDLE_VALUE && out != nullptr && out != INVALID_HANDLE_VALUE &&
      err != INVALID_HANDLE_VALUE) {
    process = Start(command, options, in, out, err);
  }
  CloseIfOpen(in);
  // The parent has to give up its copy of the writing end, or reading the pipe would not end when
  // the child exits.
  CloseIfOpen(out);
  CloseIfOpen(err);
  if (process != nullptr) {
    // The watchdog ends a program that outlives its time limit; the reader
    // below then sees the pipe close.
    std::thread watchdog([&] {
      // The wait takes milliseconds, so the default of 120 seconds becomes 120000.
      const DWORD limit = static_cast<DWORD>(options.timeoutSeconds) * 1000u;
      if (WaitForSingleObject(process, limit) == WAIT_TIMEOUT) {
        outcome.timedOut = true;
        TerminateProcess(process, 1);
      }
    });
    if (piped) ReadThenClose(pipeRead, options.closeOutputAfter, outcome.out);
    // This join is also the wait for the program when there is no pipe. The thread uses process
    // and outcome by reference, so it must finish before the handle is closed.
    watchdog.join();
    DWORD code = 0;
    if (GetExitCodeProcess(process, &code)) outcome.status = static_cast<int>(code);
    CloseHandle(process);
  }
  CloseIfOpen(pipeRead);
  if (captured) outcome.out = ReadFile(capturedOut);
  outcome.err = ReadFile(errPath);
  if (!capturedOut.empty()) RemoveFile(capturedOut);
  if (!errPath.empty()) RemoveFile(errPath);
  return outcome;
}

#else  // POSIX

ProcessOutcome RunProcess(const std::vector<std::string>& command,
                          const ProcessOptions& options) {
  ProcessOutcome outcome;
  if (command.empty()) return outcome;
  const bool piped = options.closeOutputAfter > 0;
  const bool captured = !piped && options.standardOutput.empty();
  const std::string capturedOut = captured ? MakeTemporaryFile("process_out") : "";
  const std::string errPath = MakeTemporaryFile("process_err");
  const std::string outPath = captured ? capturedOut : options.standardOutput;
  std::vector<char*> argv;
  // The pointers borrow the strings of command. The array is built before the fork because
  // allocating memory in the child may not be safe.
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  // Set before the fork and shared by reading and waiting, so time spent on the pipe counts
  // against the same limit.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);

  // No child is started when a needed temporary file or the pipe could not be made; status then
  // keeps its -1.
  if ((!captured || !capturedOut.empty()) && !errPath.empty() &&
      (!piped || ::pipe(pipeFds) == 0)) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (piped) ::close(pipeFds[0]);
      // Without a pipe the descriptor is still -1, which tells StartChild to open outPath instead.
      StartChild(argv, options, outPath, errPath, pipeFds[1]);
    }
    if (piped) {
      ::close(pipeFds[1]);
      if (pid > 0) {
        // Reading comes before waiting, since a child blocked on a full pipe could not end.
        ReadThenClose(pipeFds[0], options.closeOutputAfter, deadline, outcome.out);
      } else {
        ::close(pipeFds[0]);
      }
    }
    if (pid > 0) outcome.status = WaitFor(pid, deadline, outcome.timedOut);
  }
  if (captured) outcome.out = ReadFile(capturedOut);
  outcome.err = ReadFile(errPath);
  if (!capturedOut.empty()) RemoveFile(capturedOut);
  if (!errPath.empty()) RemoveFile(errPath);
  return outcome;
}

#endif

}  // namespace testing_support
