// MemorySource: a ByteSource over bytes in memory, which it does not own
// (they must outlive it). Each read gives as many bytes as were asked for,
// up to the end, as a regular file does.
#ifndef CSV_MEMORY_SOURCE_H_
#define CSV_MEMORY_SOURCE_H_

#include <cstddef>
#include <string_view>

#include "csv/byte_source.h"

namespace ruleset_csv {

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : m_bytes(bytes) {}

  std::ptrdiff_t Read(char* buffer, std::size_t size) override;

 private:
  std::string_view m_bytes;
  std::size_t m_pos = 0;  // the first byte not read
};

}  // namespace ruleset_csv

#endif  // CSV_MEMORY_SOURCE_H_
