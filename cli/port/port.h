// The operating-system calls of ruleset-score, one small function each.
// They are declared once here and defined once per system: port_posix.cc
// for Linux and other POSIX systems, port_windows.cc for Windows; the
// build compiles the one of the target, so that the rest of the program
// has no platform conditionals.
//
// Files and the standard streams are read and written as bytes: on Windows
// they are put in binary mode, so that a ^Z byte does not end the input,
// CR LF inside a quoted cell stays as it is and the output keeps LF line
// ends. Paths are 8-bit texts passed to the system as they are (the ANSI
// code page on Windows).
#ifndef CLI_PORT_PORT_H_
#define CLI_PORT_PORT_H_

#include <cstddef>
#include <string>

namespace ruleset_port {

// The descriptors of the standard streams, the same on every system.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Once at start, before anything is opened: a standard stream that was
// closed (`2>&-`) is opened on the null device, so that no file the run
// opens takes its descriptor (a message would land in the output file);
// binary standard streams; writes to a pipe whose reader has gone report
// an error instead of ending the process (SIGPIPE). False when a closed
// stream could not be opened on the null device.
bool PrepareStandardStreams();
// Whether the standard stream `fd` (0, 1 or 2) was closed when the program
// started; PrepareStandardStreams finds it out.
bool WasClosedAtStart(int fd);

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

// Whether the open descriptor `fd` and the file at `path` (after symbolic
// links), or two open descriptors, are one regular file. False when `path`
// does not exist, and for terminals, pipes and devices, which are read and
// written at once without harm.
bool IsSameFile(int fd, const std::string& path);
bool IsSameFile(int fd, int other);
// Whether `path` names something other than a regular file (a device, a
// pipe): a file that can only be written, not replaced.
bool IsSpecialFile(const std::string& path);
// The file `path` names after symbolic links; for a dangling link the file
// the link names (which does not exist yet), and `path` itself when it
// does not exist and is no link. Empty with errno set when the links go
// round (ELOOP).
std::string ResolvePath(const std::string& path);
// Creates a new, empty file in the directory of `path` whose name says what
// it is ("FILE.ruleset-score-incomplete-XXXXXX"), with the mode of the file
// at `path`, or the mode a new file gets. Its descriptor, and its name in
// `tempPath`; -1 with errno set on failure.
int CreateFileBeside(const std::string& path, std::string& tempPath);
// Renames `from` over `to` in one step; false with errno set on failure.
bool RenameOver(const std::string& from, const std::string& to);
// Removes the file; a failure is ignored.
void RemoveFile(const std::string& path);
// Waits up to `milliseconds` for input on `fd`; true when a read would not
// block (input, the end of it, or an error for the read to report).
bool WaitForInput(int fd, int milliseconds);

// The directory of the running program, without a trailing separator, and
// the separator of a path on this system.
std::string ProgramDirectory();
extern const char kPathSeparator;

}  // namespace ruleset_port

#endif  // CLI_PORT_PORT_H_
