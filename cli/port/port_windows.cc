/*
 * Carries out the program's file, pipe, console and library calls on Windows. Files go through C
 * runtime descriptors, and the code turns to Win32 handles where the runtime cannot answer, as for
 * file identity or console modes. Errors travel two ways: the file functions leave errno, the
 * library functions the thread's last-error code, which LastLoaderError must read before another
 * system call replaces it. PrepareStandardStreams fills the table that WasClosedAtStart reads, so
 * it has to run first.
 */
#include "cli/port/port.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace ruleset_port {

const char kPathSeparator = '\\';

namespace {
bool gClosedAtStart[3] = {false, false, false};
}  // namespace

bool PrepareStandardStreams() {
  bool ok = true;
  const DWORD kHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int fd : {kStandardInput, kStandardOutput, kStandardError}) {
    // A process started without a standard handle: the runtime's
    // descriptor has no handle behind it. (Asked of the system, since the
    // runtime may treat a question about such a descriptor as a fault.)
    const HANDLE handle = GetStdHandle(kHandles[fd]);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    // Recorded now, because once the null device is in place the descriptor looks like an open
    // one.
    gClosedAtStart[fd] = true;
    const int null = _open("NUL", _O_RDWR | _O_BINARY);
    if (null == fd) continue;
    // _dup2 returns 0 on success, unlike the POSIX dup2, which returns the descriptor. The spare
    // descriptor is closed afterwards.
    if (null < 0 || _dup2(null, fd) != 0) ok = false;
    if (null >= 0) _close(null);
  }
  // The C runtime starts the standard streams in text mode, which ends
  // input at ^Z and turns LF into CR LF.
  for (int fd : {kStandardInput, kStandardOutput, kStandardError}) _setmode(fd, _O_BINARY);
  return ok;
}

bool WasClosedAtStart(int fd) {
  return fd >= kStandardInput && fd <= kStandardError && gClosedAtStart[fd];
}

int OpenForReading(const std::string& path) {
  return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int OpenForWriting(const std::string& path) {
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
}

// _read and _write take unsigned int counts; larger requests are cut, and
// the callers loop over short counts anyway.
std::ptrdiff_t ReadSome(int fd, char* buffer, std::size_t size) {
  // The cap of 1 GiB also keeps the count within the int that _read returns. With a 64-bit size, a
  // plain cast would turn a request of 4 GiB into 0, and the empty read would look like the end of
  // the input.
  const unsigned int count = size > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(size);
  return _read(fd, buffer, count);
}

std::ptrdiff_t WriteSome(int fd, const char* data, std::size_t size) {
  const unsigned int count = size > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(size);
  return _write(fd, data, count);
}

int CloseFile(int fd) { return _close(fd); }

bool IsClosedPipe(int error) {
  if (error == EPIPE) return true;
  if (error != EINVAL) return false;
  // Valid only while no other system call has come between the failed write and this one.
  const DWORD cause = GetLastError();
  return cause == ERROR_BROKEN_PIPE || cause == ERROR_NO_DATA || cause == ERROR_PIPE_NOT_CONNECTED;
}

// The status is 141. _Exit runs no exit handlers and no destructors of static objects.
void EndForClosedPipe() { std::_Exit(128 + 13); }

bool StandardErrorShowsProgress() {
  if (_isatty(kStandardError) == 0) return false;
  const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // _isatty is also true for other character devices, such as NUL; GetConsoleMode fails on those,
  // so they show no progress line.
  if (console == INVALID_HANDLE_VALUE || GetConsoleMode(console, &mode) == 0) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  // A console that cannot process escape sequences would show them raw.
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void* LoadLibraryFile(const std::string& path) {
  // The altered search path finds the libraries the plug-in depends on
  // beside it first; it needs a full path.
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  // When the buffer is too small, the result is the size needed, so n is a valid length only below
  // sizeof full. Otherwise the path is used as it was given.
  const char* name = n > 0 && n < sizeof full ? full : path.c_str();
  return reinterpret_cast<void*>(LoadLibraryExA(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

void* FindLibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string LastLoaderError() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  // With ALLOCATE_BUFFER the function stores the address of a new buffer in text, hence the cast
  // of a pointer to a pointer and the LocalFree below.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 && text != nullptr ? std::string(text, n) : std::string();
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and CR LF, which would break up the line the caller builds
  // around them.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) message = "error " + std::to_string(code);
  return message;
}

std::string ProgramDirectory() {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  // A path that does not fit is cut and reported with the full buffer size, so that n counts as a
  // failure.
  if (n == 0 || n >= sizeof self) return ".";
  const std::string exe(self, n);
  const std::size_t slash = exe.find_last_of("\\/");
  // C:\tools\score.exe gives C:\tools, and C:\score.exe gives C:, to which the caller adds the
  // separator.
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

bool IsSameFile(int fd, int other) {
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  const HANDLE first = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  const HANDLE second = reinterpret_cast<HANDLE>(_get_osfhandle(other));
  // Consoles, pipes and the null device are not disk files and end here, before their file
  // information is asked for.
  if (GetFileType(first) != FILE_TYPE_DISK || GetFileType(second) != FILE_TYPE_DISK) return false;
  if (!GetFileInformationByHandle(first, &a) || !GetFileInformationByHandle(second, &b)) {
    return false;
  }
  // The volume serial number and both halves of the file index together identify a file; an index
  // alone can occur on two volumes.
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool IsSameFile(int fd, const std::string& path) {
  // The path is opened so that both files have handles at the moment of comparison. A file that
  // cannot be opened counts as a different one.
  const int other = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (other < 0) return false;
  const bool same = IsSameFile(fd, other);
  _close(other);
  return same;
}

bool IsSpecialFile(const std::string& path) {
  struct _stat64 named;
  // A path that cannot be examined gives false; a directory gives true, since it lacks the
  // regular-file bit.
  return _stat64(path.c_str(), &named) == 0 && (named.st_mode & _S_IFREG) == 0;
}

std::string ResolvePath(const std::string& path) {
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full, n) : path;
}

int CreateFileBeside(const std::string& path, std::string& tempPath) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = path + ".ruleset-score-incomplete-" +
                             std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(attempt);
    // _O_EXCL makes an existing name fail with EEXIST instead of opening that file. Process 4120
    // tries the ending 4120-0, then 4120-1, up to 4120-99; another error ends the search at once.
    const int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      tempPath = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool RenameOver(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  // MoveFileExA does not set errno, so one fixed value stands for every cause.
  errno = EACCES;
  return false;
}

void RemoveFile(const std::string& path) { _unlink(path.c_str()); }

bool WaitForInput(int, int) {
  // A console or pipe cannot be waited on like a socket; reads block.
  return true;
}

}  // namespace ruleset_port
