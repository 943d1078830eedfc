/*
 * Serves reads by copying from a string view behind a moving cursor.
 */
#include "csv/memory_source.h"

#include <algorithm>
#include <cstring>

namespace ruleset_csv {

std::ptrdiff_t MemorySource::Read(char* buffer, std::size_t size) {
  const std::size_t count = std::min(size, m_bytes.size() - m_pos);
  // An empty view may hold a null pointer, which memcpy must not be given.
  if (count > 0) std::memcpy(buffer, m_bytes.data() + m_pos, count);
  m_pos += count;
  return static_cast<std::ptrdiff_t>(count);
}

}  // namespace ruleset_csv
