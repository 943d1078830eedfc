/*
 * Reads the CSV input from a descriptor; errno is consulted only after a negative count, so end of
 * input returns at once.
 */
#include "cli/descriptor_source.h"

#include <cerrno>

#include "cli/port/port.h"

namespace ruleset_cli {

std::ptrdiff_t DescriptorSource::Read(char* buffer, std::size_t size) {
  for (;;) {
    const std::ptrdiff_t n = ruleset_port::ReadSome(m_fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool DescriptorSource::WaitForInput(int milliseconds) {
  return ruleset_port::WaitForInput(m_fd, milliseconds);
}

}  // namespace ruleset_cli
