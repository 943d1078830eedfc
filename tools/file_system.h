// The few file operations of ruleset-score that depend on the operating
// system, kept here so that a port replaces this file alone.
#ifndef TOOLS_FILE_SYSTEM_H_
#define TOOLS_FILE_SYSTEM_H_

#include <string>

namespace ruleset_cli {

// True when the open descriptor `fd` and the file at `path` (after symbolic
// links) are one regular file: same device and inode. False when `path`
// does not exist, and for terminals, pipes and devices, which are read
// and written at once without harm.
bool IsSameFile(int fd, const std::string& path);

// The same for two open descriptors.
bool IsSameFile(int fd, int other);

// The file `path` names after symbolic links, or `path` itself when it
// does not exist yet.
std::string ResolvePath(const std::string& path);

// True when `path` names something other than a regular file (a device, a
// pipe, a socket): a file that cannot be replaced, only written.
bool IsSpecialFile(const std::string& path);

// Creates a new, empty file in the directory of `path` whose name says
// what it is ("FILE.ruleset-score-incomplete-XXXXXX"), with the mode a new
// `path` would get (or the existing file's). Returns its descriptor and
// sets `tempPath`; -1 with errno set on failure.
int CreateFileBeside(const std::string& path, std::string& tempPath);

// Renames `from` over `to` in one step; false with errno set on failure.
bool ReplaceFile(const std::string& from, const std::string& to);

// Waits up to `milliseconds` for input on `fd`; true when a read would not
// block (input, the end of it, or an error for the read to report).
bool WaitForInput(int fd, int milliseconds);

// Removes the file; failures are ignored.
void RemoveFile(const std::string& path);

}  // namespace ruleset_cli

#endif  // TOOLS_FILE_SYSTEM_H_
