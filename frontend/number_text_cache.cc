#include "frontend/number_text_cache.h"

#include <cstring>

#include "frontend/number_text.h"

namespace ruleset_frontend {

char* NumberTextCache::Write(double value, char* out) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // Fibonacci hashing: the top bits of the product mix every bit of the
  // value, so that nearby decimals spread over the slots.
  Slot& slot = m_slots[static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >>
                                                (64 - kSlotBits))];
  if (slot.size != 0 && slot.bits == bits) {
    std::memcpy(out, slot.text, kTextBytes);
    return out + slot.size;
  }
  char* const end = WriteShortestDouble(out, value);
  const auto size = static_cast<std::size_t>(end - out);
  if (size <= kTextBytes) {
    slot.bits = bits;
    slot.size = static_cast<std::uint8_t>(size);
    std::memcpy(slot.text, out, size);
  }
  return end;
}

}  // namespace ruleset_frontend
