/*
 * Writes results to standard output, to a special file in place, or to a temporary file that
 * replaces the target on success. Open picks the way, Write may be called repeatedly, and Close
 * must come last, since only it renames the temporary. A sink destroyed without Close removes its
 * temporary and leaves the target as it was. Errors from Write and Close go through Fail.
 */
#include "cli/output_sink.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/port/port.h"

namespace ruleset_cli {

using ruleset_port::CloseFile;
using ruleset_port::CreateFileBeside;
using ruleset_port::EndForClosedPipe;
using ruleset_port::IsClosedPipe;
using ruleset_port::IsSpecialFile;
using ruleset_port::OpenForWriting;
using ruleset_port::RemoveFile;
using ruleset_port::RenameOver;
using ruleset_port::ResolvePath;
using ruleset_port::WasClosedAtStart;
using ruleset_port::WriteSome;
using ruleset_port::kStandardOutput;

std::unique_ptr<OutputSink> OutputSink::Open(const std::string& path) {
  if (path == "-") {
    // It is open on the null device: the results would be lost unseen.
    if (WasClosedAtStart(kStandardOutput)) {
      Message("standard output is closed; name an output file with -o FILE");
      throw ExitRequest{kExitInput};
    }
    return std::make_unique<OutputSink>(kStandardOutput, "standard output", false);
  }
  // Renaming a temporary over a special file would replace it with an ordinary one, so it is
  // opened directly.
  if (IsSpecialFile(path)) {
    const int fd = OpenForWriting(path);
    if (fd < 0) {
      Message("cannot open " + path + ": " + std::strerror(errno));
      throw ExitRequest{kExitInput};
    }
    return std::make_unique<OutputSink>(fd, path, true);
  }
  const std::string target = ResolvePath(path);
  if (target.empty()) {
    Message("cannot open " + path + ": " + std::strerror(errno));
    throw ExitRequest{kExitInput};
  }
  std::string temp;
  const int fd = CreateFileBeside(target, temp);
  if (fd < 0) {
    Message("cannot create a file beside " + path + ": " + std::strerror(errno));
    throw ExitRequest{kExitInput};
  }
  // The sink keeps the path as the user gave it for messages, while the rename uses the resolved
  // target.
  auto sink = std::make_unique<OutputSink>(fd, path, true);
  sink->m_tempPath = temp;
  sink->m_targetPath = target;
  return sink;
}

OutputSink::OutputSink(int fd, std::string name, bool owned)
    : m_fd(fd), m_name(std::move(name)), m_owned(owned) {}

OutputSink::~OutputSink() {
  if (m_owned && m_fd >= 0) CloseFile(m_fd);
  if (!m_tempPath.empty()) RemoveFile(m_tempPath);
}

void OutputSink::Write(std::string_view text) {
  while (!text.empty()) {
    const std::ptrdiff_t n = WriteSome(m_fd, text.data(), text.size());
    if (n >= 0) {
      // A write may take only part of the text: if 4 of 10 bytes went out, the loop goes on with
      // the other 6.
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    Fail(errno);
  }
}

void OutputSink::Close() {
  if (!m_owned || m_fd < 0) return;
  const int fd = m_fd;
  // Cleared before closing, so neither Fail nor the destructor closes the same number again.
  m_fd = -1;
  if (CloseFile(fd) != 0) Fail(errno);
  if (m_tempPath.empty()) return;
  // Renaming waits for a successful close, which can still report a write error.
  if (!RenameOver(m_tempPath, m_targetPath)) Fail(errno);
  // The temporary name no longer exists, so the destructor must not try to remove it.
  m_tempPath.clear();
}

void OutputSink::Fail(int error) {
  if (IsClosedPipe(error)) EndForClosedPipe();
  Message("cannot write " + m_name + ": " + std::strerror(error));
  if (m_owned && m_fd >= 0) CloseFile(m_fd);
  m_fd = -1;
  if (!m_tempPath.empty()) RemoveFile(m_tempPath);
  // With both members reset, the destructor has nothing left to clean up when the exception
  // unwinds.
  m_tempPath.clear();
  throw ExitRequest{kExitInput};
}

}  // namespace ruleset_cli
