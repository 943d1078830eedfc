/*
 * Compares, resolves, creates, replaces, polls and deletes files through POSIX calls. Together
 * they let a result appear whole: CreateFileBeside opens a temporary file in the target's
 * directory and gives its name, and once that is written, ReplaceFile renames it over the target
 * or RemoveFile discards it. No state is kept between calls; a failure is left in errno or folded
 * into the result.
 */
#include "file_system.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace ruleset_cli {

bool IsSameFile(int fd, const std::string& path) {
  struct stat open;
  struct stat named;
  if (::fstat(fd, &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return S_ISREG(open.st_mode) && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool IsSameFile(int fd, int other) {
  struct stat a;
  struct stat b;
  if (::fstat(fd, &a) != 0 || ::fstat(other, &b) != 0) return false;
  return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string ResolvePath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  ::free(resolved);
  return result;
}

bool IsSpecialFile(const std::string& path) {
  struct stat named;
  return ::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode);
}

int CreateFileBeside(const std::string& path, std::string& tempPath) {
  std::string pattern = path + ".ruleset-score-incomplete-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkostemp writes the chosen name over the six X, so it needs a writable buffer that ends in a
  // null byte.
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
    // close and unlink may change errno; the caller is to see why fchmod failed.
    const int error = errno;
    ::close(fd);
    ::unlink(tempPath.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool WaitForInput(int fd, int milliseconds) {
  struct pollfd one = {fd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&one, 1, milliseconds);
    if (n >= 0) return n > 0;
    // An interrupted wait starts again with the full time; any other error counts as ready.
    if (errno != EINTR) return true;
  }
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace ruleset_cli
