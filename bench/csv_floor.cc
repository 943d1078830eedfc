// The floor under ruleset-score's rate: the least work any CSV scoring
// does per row. Reads a CSV file of numeric cells, cuts it into lines and
// cells, parses every cell with the front ends' plain-decimal rule
// (frontend/number_cell.h), and writes a minimal outcome line per row (a
// category, a confidence text, one rule identifier), the input cells
// included as ruleset-score writes them. No model, no engine.
//
//   csv_floor INPUT.csv > /dev/null
//
// Prints the rows and seconds to standard error. scripts/bench floor times
// it beside ruleset-score --threads 1 on the same input.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/number_cell.h"
#include "frontend/number_text.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: csv_floor INPUT.csv > OUTPUT\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  constexpr std::size_t kChunk = std::size_t{4} << 20;
  std::vector<char> buffer(kChunk);
  std::size_t held = 0;  // bytes of a line cut by the last read, at the front
  std::string out;
  out.reserve(kChunk + 4096);
  long long rows = -1;  // the header is no row
  double checksum = 0.0;
  for (;;) {
    const std::size_t got = std::fread(buffer.data() + held, 1, buffer.size() - held, in);
    const std::size_t size = held + got;
    if (size == 0) break;
    const char* p = buffer.data();
    const char* const end = p + size;
    for (;;) {
      const char* const line =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (line == nullptr) {
        if (got != 0) break;
        if (p == end) break;
      }
      const char* const lineEnd = line != nullptr ? line : end;
      if (rows >= 0) {
        // Every cell parsed where it lies; the sum keeps the parse alive.
        double sum = 0.0;
        for (const char* cell = p; cell < lineEnd;) {
          double value = 0.0;
          // Up to the LF, as ruleset-score reads a row (the last line
          // may have none).
          const char* stop =
              line != nullptr ? ruleset_frontend::ParsePlainDecimalBeforeStop(cell, value)
                              : ruleset_frontend::ParsePlainDecimalPrefix(cell, lineEnd, value);
          if (stop == nullptr) stop = cell;
          sum += value;
          while (stop < lineEnd && *stop != ',') ++stop;
          cell = stop + 1;
        }
        checksum += sum;
        out.append(p, lineEnd);
        out.append(",c1,");
        ruleset_frontend::AppendShortestDouble(out, 0.5);
        out.append(",r1\n");
      }
      ++rows;
      p = lineEnd + (line != nullptr ? 1 : 0);
      if (line == nullptr) break;
    }
    if (out.size() >= kChunk) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
    held = static_cast<std::size_t>(end - p);
    std::memmove(buffer.data(), p, held);
    if (got == 0) break;
    if (held == buffer.size()) buffer.resize(buffer.size() * 2);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fclose(in);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "csv_floor: %lld rows in %.3f s (checksum %g)\n", rows < 0 ? 0 : rows,
               seconds, checksum);
  return 0;
}
