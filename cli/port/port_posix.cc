#include "cli/port/port.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ruleset_port {

const char kPathSeparator = '/';

namespace {
bool gClosedAtStart[3] = {false, false, false};
}  // namespace

bool PrepareStandardStreams() {
  bool ok = true;
  for (int fd = kStandardInput; fd <= kStandardError; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    gClosedAtStart[fd] = true;
    // The lowest free descriptor: this one, as the lower ones are open.
    const int null = ::open("/dev/null", O_RDWR);
    if (null == fd) continue;
    if (null < 0 || ::dup2(null, fd) != fd) ok = false;
    if (null >= 0) ::close(null);
  }
  // Writes to a closed pipe report EPIPE, which the output handles.
  ::signal(SIGPIPE, SIG_IGN);
  return ok;
}

bool WasClosedAtStart(int fd) {
  return fd >= kStandardInput && fd <= kStandardError && gClosedAtStart[fd];
}

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int OpenForWriting(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

std::ptrdiff_t ReadSome(int fd, char* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}

std::ptrdiff_t WriteSome(int fd, const char* data, std::size_t size) {
  return ::write(fd, data, size);
}

int CloseFile(int fd) { return ::close(fd); }

bool IsClosedPipe(int error) { return error == EPIPE; }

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
  return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

void* FindLibrarySymbol(void* library, const char* name) {
  ::dlerror();
  return ::dlsym(library, name);
}

void CloseLibrary(void* library) { ::dlclose(library); }

std::string LastLoaderError() {
  const char* why = ::dlerror();
  return why != nullptr ? why : "unknown error";
}

std::string ProgramDirectory() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  const std::string exe(self, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  return exe.substr(0, slash == 0 ? 1 : slash);
}

bool IsSameFile(int fd, int other) {
  struct stat a;
  struct stat b;
  if (::fstat(fd, &a) != 0 || ::fstat(other, &b) != 0) return false;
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

namespace {

// realpath(3) as a text; empty when it fails.
std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// The file a dangling symbolic link at `path` names, followed through
// further links; empty when `path` is no link, and empty with `loop` set
// when the links go round.
std::string DanglingLinkTarget(const std::string& path, bool& loop) {
  loop = false;
  std::string current = path;
  // As many links as the system follows in one path.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link;
    if (::lstat(current.c_str(), &link) != 0) return hops == 0 ? std::string() : current;
    if (!S_ISLNK(link.st_mode)) return std::string();  // a file after all
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::string();
    std::string next(target.data(), static_cast<std::size_t>(n));
    // A relative target is taken from the link's own directory.
    const std::size_t slash = current.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = current.substr(0, slash + 1) + next;
    current = next;
  }
  loop = true;
  return std::string();
}

}  // namespace

std::string ResolvePath(const std::string& path) {
  const std::string resolved = RealPath(path);
  if (!resolved.empty()) return resolved;
  // A dangling link: the file it names is the one to create, as `> link`
  // would, in its directory after links.
  bool loop = false;
  const std::string target = DanglingLinkTarget(path, loop);
  if (loop) {
    errno = ELOOP;
    return std::string();
  }
  if (target.empty()) return path;
  const std::size_t slash = target.rfind('/');
  if (slash == std::string::npos) return target;
  const std::string directory = RealPath(slash == 0 ? "/" : target.substr(0, slash));
  if (directory.empty()) return target;
  return directory + (directory.back() == '/' ? "" : "/") + target.substr(slash + 1);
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
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(tempPath.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool WaitForInput(int fd, int milliseconds) {
  struct pollfd one = {fd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&one, 1, milliseconds);
    if (n >= 0) return n > 0;
    if (errno != EINTR) return true;
  }
}

}  // namespace ruleset_port
