#include "csv/cell_text.h"

#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

namespace ruleset_csv {

namespace {

// Whether a byte of `word` equals `byte`: the classic zero-byte test on the
// word with `byte` cleared out of every lane.
inline bool HasByte(std::uint64_t word, unsigned char byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const std::uint64_t x = word ^ (kOnes * byte);
  return ((x - kOnes) & ~x & kHighs) != 0;
}

}  // namespace

bool CsvCellNeedsQuotes(std::string_view text) {
  const char* p = text.data();
  std::size_t size = text.size();
  // Eight bytes at a time, then the rest one by one.
  for (; size >= 8; p += 8, size -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (HasByte(word, ',') || HasByte(word, '"') || HasByte(word, '\r') || HasByte(word, '\n')) {
      return true;
    }
  }
  for (; size > 0; ++p, --size) {
    const char c = *p;
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void AppendCsvCell(std::string& out, std::string_view cell) {
  if (!CsvCellNeedsQuotes(cell)) {
    out.append(cell.data(), cell.size());
    return;
  }
  out.push_back('"');
  for (char c : cell) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendJsonString(std::string& out, std::string_view text) {
  // The library does the escaping and the UTF-8 check; a text without
  // anything to escape takes the short way.
  bool plain = true;
  for (unsigned char c : text) {
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
      plain = false;
      break;
    }
  }
  if (plain) {
    out.push_back('"');
    out.append(text.data(), text.size());
    out.push_back('"');
    return;
  }
  const nlohmann::json value = std::string(text);
  out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace ruleset_csv
