// ByteSource: where a CsvReader takes its bytes from, one read call per
// refill of its buffer. ruleset-score reads a descriptor through one (in
// cli/), the fuzz target and the tests bytes in memory (MemorySource).
#ifndef CSV_BYTE_SOURCE_H_
#define CSV_BYTE_SOURCE_H_

#include <cstddef>

namespace ruleset_csv {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads up to `size` bytes (1 or more) into `buffer`: the number read, 0
  // at the end of the input, -1 with errno set when the read failed (the
  // reader then throws a CsvError with strerror(errno)).
  virtual std::ptrdiff_t Read(char* buffer, std::size_t size) = 0;

  // Waits up to `milliseconds` for input; true when a Read would not block
  // (input, the end of it, or an error for the read to report). A source
  // that never blocks answers true at once.
  virtual bool WaitForInput(int milliseconds) {
    (void)milliseconds;
    return true;
  }
};

}  // namespace ruleset_csv

#endif  // CSV_BYTE_SOURCE_H_
