/*
 * Puts files, standard streams, dynamic libraries and the program's own location behind one set of
 * functions, of which either the Windows or the POSIX bodies are compiled. PrepareStandardStreams
 * comes before the first read or write, because the byte-exact streams and the closed-pipe
 * handling rest on it. A failed write goes to IsClosedPipe while its error is still fresh, and
 * EndForClosedPipe then ends the process. Output built aside runs from CreateFileBeside to
 * RenameOver, or to RemoveFile when it is given up.
 */
#include "platform.h"

#include <cerrno>
#include <string>

#if defined(_WIN32)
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

#include <cstdlib>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>
#endif

namespace ruleset_cli {

// A const at namespace scope is local to its source file unless declared extern first; the
// header's declarations are what let other files link to these.
const int kStandardInput = 0;
const int kStandardOutput = 1;
const int kStandardError = 2;

#if defined(_WIN32)

const char kPathSeparator = '\\';

void PrepareStandardStreams() {
  // The C runtime starts the standard streams in text mode, which ends
  // input at ^Z and turns LF into CR LF.
  for (int fd : {kStandardInput, kStandardOutput, kStandardError}) _setmode(fd, _O_BINARY);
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
  // The cut at 2^30 bytes also keeps the count within the int that _read returns.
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
  // EINVAL has other causes too, so the system's last error decides. Another system call in
  // between could replace it.
  const DWORD cause = GetLastError();
  return cause == ERROR_BROKEN_PIPE || cause == ERROR_NO_DATA || cause == ERROR_PIPE_NOT_CONNECTED;
}

// _Exit runs no destructors or exit handlers and need not flush stdio buffers. The status is 141.
void EndForClosedPipe() { std::_Exit(128 + 13); }

bool StandardErrorShowsProgress() {
  if (_isatty(kStandardError) == 0) return false;
  const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // _isatty is also true for character devices that are no console, such as NUL; GetConsoleMode
  // fails for those.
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
  // On success n is the length without the null byte; when the buffer is too small it is the size
  // needed. Only an n below the buffer size means that full holds the path.
  const char* name = n > 0 && n < sizeof full ? full : path.c_str();
  return reinterpret_cast<void*>(LoadLibraryExA(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

void* FindLibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string LastLoaderError() {
  // Read first, since the calls below may set a new last error.
  const DWORD code = GetLastError();
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer; LocalFree gives it back.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 && text != nullptr ? std::string(text, n) : std::string();
  if (text != nullptr) LocalFree(text);
  // System texts usually end in a period and a line break, which would split the message they are
  // put into.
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
  // A path cut to fit returns the buffer size, so that counts as a failure as well.
  if (n == 0 || n >= sizeof self) return ".";
  const std::string exe(self, n);
  const std::size_t slash = exe.find_last_of("\\/");
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

bool IsSameFile(int fd, int other) {
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  const HANDLE first = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  const HANDLE second = reinterpret_cast<HANDLE>(_get_osfhandle(other));
  // Only disk files have the volume serial number and file index compared below.
  if (GetFileType(first) != FILE_TYPE_DISK || GetFileType(second) != FILE_TYPE_DISK) return false;
  if (!GetFileInformationByHandle(first, &a) || !GetFileInformationByHandle(second, &b)) {
    return false;
  }
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool IsSameFile(int fd, const std::string& path) {
  // The file index is read from a handle, so the path is opened just for the comparison. A path
  // that cannot be opened counts as another file.
  const int other = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (other < 0) return false;
  const bool same = IsSameFile(fd, other);
  _close(other);
  return same;
}

bool IsSpecialFile(const std::string& path) {
  struct _stat64 named;
  return _stat64(path.c_str(), &named) == 0 && (named.st_mode & _S_IFREG) == 0;
}

std::string ResolvePath(const std::string& path) {
  char full[MAX_PATH];
  // Works on the text alone: the file need not exist, and links are not followed.
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full, n) : path;
}

int CreateFileBeside(const std::string& path, std::string& tempPath) {
  // The process id keeps concurrent runs apart, and the attempt number steps past names already
  // taken. _O_EXCL makes an existing name fail with EEXIST instead of opening that file.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = path + ".ruleset-score-incomplete-" +
                             std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(attempt);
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
  // MoveFileExA sets the system's last error, not errno; callers that read errno get this one
  // value for every cause.
  errno = EACCES;
  return false;
}

void RemoveFile(const std::string& path) { _unlink(path.c_str()); }

bool WaitForInput(int, int) {
  // A console or pipe cannot be waited on like a socket; reads block.
  return true;
}

#else  // POSIX

const char kPathSeparator = '/';

void PrepareStandardStreams() {
  // Writes to a closed pipe report EPIPE, which the output handles.
  ::signal(SIGPIPE, SIG_IGN);
}

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int OpenForWriting(const std::string& path) {
  // The mode applies only to a file created here and is narrowed by the umask. An existing file
  // loses its contents at the open itself, so a comparison with the input has to come first.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

std::ptrdiff_t ReadSome(int fd, char* buffer, std::size_t size) {
  // Zero means the end of the input, and a short count is no error.
  return ::read(fd, buffer, size);
}

std::ptrdiff_t WriteSome(int fd, const char* data, std::size_t size) {
  return ::write(fd, data, size);
}

int CloseFile(int fd) { return ::close(fd); }

bool IsClosedPipe(int error) { return error == EPIPE; }

// The signal is ignored since PrepareStandardStreams, so its default action is restored before it
// is raised. _exit is reached only if the signal did not end the process, for instance because it
// is blocked.
void EndForClosedPipe() {
  ::signal(SIGPIPE, SIG_DFL);
  ::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);
}

bool StandardErrorShowsProgress() { return ::isatty(kStandardError) == 1; }

void* LoadLibraryFile(const std::string& path) {
  // dlopen searches the library path for a bare name; a name without a
  // slash is meant as a file here. RTLD_NODELETE: type information of the
  // plug-in's exceptions and objects stays valid even if something
  // outlives the handle.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  ::dlerror();
  // RTLD_NOW makes an unresolved function fail here instead of at its first call, and RTLD_LOCAL
  // keeps the library's symbols from resolving references in libraries loaded later.
  return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

void* FindLibrarySymbol(void* library, const char* name) {
  ::dlerror();
  return ::dlsym(library, name);
}

void CloseLibrary(void* library) { ::dlclose(library); }

std::string LastLoaderError() {
  // Reading the message also clears it, so a second call without a new failure gives "unknown
  // error".
  const char* why = ::dlerror();
  return why != nullptr ? why : "unknown error";
}

std::string ProgramDirectory() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  // readlink adds no null byte; the length has to come from n.
  const std::string exe(self, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/opt/bin/tool" gives "/opt/bin". For "/tool" the slash is at 0, and one character is kept so
  // that the root does not become an empty text.
  return exe.substr(0, slash == 0 ? 1 : slash);
}

bool IsSameFile(int fd, int other) {
  struct stat a;
  struct stat b;
  if (::fstat(fd, &a) != 0 || ::fstat(other, &b) != 0) return false;
  // Inode numbers are unique only within a device, so both are compared.
  return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsSameFile(int fd, const std::string& path) {
  struct stat open;
  struct stat named;
  if (::fstat(fd, &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return S_ISREG(open.st_mode) && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool IsSpecialFile(const std::string& path) {
  struct stat named;
  return ::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode);
}

std::string ResolvePath(const std::string& path) {
  // Renaming over a symbolic link replaces the link, not the file it leads to; resolving the path
  // first keeps the link. With a null buffer realpath allocates the result, which is freed below.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

int CreateFileBeside(const std::string& path, std::string& tempPath) {
  std::string pattern = path + ".ruleset-score-incomplete-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  tempPath.assign(name.data());
  // mkstemp gives 0600; the result gets the mode of the file it replaces,
  // or that of a file created the ordinary way.
  struct stat existing;
  mode_t mode;
  if (::stat(path.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    // umask can be read only by setting it, so the old mask is put back at once. It belongs to the
    // whole process: a file another thread creates in between would get no mask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this gives 0644.
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) {
    // Saved because close and unlink may overwrite the error of fchmod.
    const int error = errno;
    ::close(fd);
    ::unlink(tempPath.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

bool RenameOver(const std::string& from, const std::string& to) {
  // rename works only within one file system, which is why the temporary file is created beside
  // its target.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool WaitForInput(int fd, int milliseconds) {
  struct pollfd one = {fd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&one, 1, milliseconds);
    // Zero is a timeout. A hang-up or error on the descriptor also counts as one event, so the
    // caller goes on to read and learns of it there.
    if (n >= 0) return n > 0;
    if (errno != EINTR) return true;
  }
}

#endif

}  // namespace ruleset_cli
