// DescriptorSource: the ByteSource of ruleset-score's CSV reader, an open
// file descriptor (a file or standard input) read through the platform
// calls. It does not own the descriptor. One source serves one thread.
#ifndef CLI_DESCRIPTOR_SOURCE_H_
#define CLI_DESCRIPTOR_SOURCE_H_

#include <cstddef>

#include "csv/byte_source.h"

namespace ruleset_cli {

class DescriptorSource : public ruleset_csv::ByteSource {
 public:
  explicit DescriptorSource(int fd) : m_fd(fd) {}

  // One read of the descriptor, again when a signal interrupted it.
  std::ptrdiff_t Read(char* buffer, std::size_t size) override;
  // Whether the descriptor is ready to read (a live feed may not be).
  bool WaitForInput(int milliseconds) override;

 private:
  int m_fd;
};

}  // namespace ruleset_cli

#endif  // CLI_DESCRIPTOR_SOURCE_H_
