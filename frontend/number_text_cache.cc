/*
 * Handles a cache miss: the text goes to the caller's buffer first and is copied from there.
 */
#include "frontend/number_text_cache.h"

#include <cstring>

#include "frontend/number_text.h"

namespace ruleset_frontend {

char* NumberTextCache::WriteAfresh(Slot& slot, std::uint64_t bits, double value, char* out) {
  char* const end = WriteShortestDouble(out, value);
  const auto size = static_cast<std::size_t>(end - out);
  // A text too long leaves the slot's earlier entry in place.
  if (size <= kTextBytes) {
    slot.bits = bits;
    slot.size = static_cast<std::uint8_t>(size);
    std::memcpy(slot.text, out, size);
  }
  return end;
}

}  // namespace ruleset_frontend
