// The operating-system calls of ruleset-score, one small function each,
// with a POSIX and a Windows branch, so that the rest of the program has no
// platform conditionals.
//
// Files and the standard streams are read and written as bytes: on Windows
// they are put in binary mode, so that a ^Z byte does not end the input,
// CR LF inside a quoted cell stays as it is and the output keeps LF line
// ends. Paths are 8-bit texts passed to the system as they are (the ANSI
// code page on Windows).
#ifndef TOOLS_PLATFORM_H_
#define TOOLS_PLATFORM_H_

#include <cstddef>
#include <string>

namespace ruleset_cli {

extern const int kStandardInput;
extern const int kStandardOutput;
extern const int kStandardError;

// Once at start: binary standard streams, and writes to a pipe whose reader
// has gone report an error instead of ending the process (SIGPIPE).
void PrepareStandardStreams();

// A descriptor of the file opened for reading, or -1 with errno set.
int OpenForReading(const std::string& path);
// A descriptor of the file created or truncated for writing, or -1 with
// errno set.
int OpenForWriting(const std::string& path);
// read(2) and write(2); -1 with errno set on failure.
std::ptrdiff_t ReadSome(int fd, char* buffer, std::size_t size);
std::ptrdiff_t WriteSome(int fd, const char* data, std::size_t size);
int CloseFile(int fd);

// Whether a failed write with `error` (an errno value, read right after
// the failure) means that the reader of a pipe has gone. Windows reports
// EINVAL then, with the system's last error telling the cause.
bool IsClosedPipe(int error);
// Ends the process as a closed pipe ends a filter on Linux: SIGPIPE where
// there are signals, else the status a shell shows for it (128 + 13).
[[noreturn]] void EndForClosedPipe();

// Whether standard error is a terminal that can show the progress line,
// whose erasure uses an ANSI escape sequence. On a Windows console this
// turns on the console's processing of such sequences.
bool StandardErrorShowsProgress();

// Dynamic libraries. A handle is null when the library cannot be loaded;
// LastLoaderError then says why.
void* LoadLibraryFile(const std::string& path);
void* FindLibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);
std::string LastLoaderError();

// The directory of the running program, without a trailing separator, and
// the separator of a path on this system.
std::string ProgramDirectory();
extern const char kPathSeparator;

}  // namespace ruleset_cli

#endif  // TOOLS_PLATFORM_H_
