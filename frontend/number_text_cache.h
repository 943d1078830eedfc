// NumberTextCache: the shortest text of a number (frontend/number_text.h)
// remembered for the values a writer meets again and again. A rule set's
// confidences repeat from row to row (under firstHit and weightedMax every
// confidence is one rule's own), and a remembered text is a copy where
// finding the shortest text takes a few dozen nanoseconds.
//
// Direct-mapped by the value's bits: a value whose slot holds another is
// written afresh and takes the slot. Texts longer than a slot holds are
// never kept. Not thread-safe: one cache per writing thread.
#ifndef FRONTEND_NUMBER_TEXT_CACHE_H_
#define FRONTEND_NUMBER_TEXT_CACHE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frontend/number_text.h"

namespace ruleset_frontend {

class NumberTextCache {
 public:
  // The most bytes Write puts down.
  static constexpr std::size_t kMaxTextBytes = kShortestDoubleBytes;

  // Writes the text AppendShortestDouble writes for `value` at `out`,
  // which has room for kMaxTextBytes, and returns the end of the text.
  // A remembered text is copied here, inline in the writer; the rest
  // is WriteAfresh, out of line, so that the copy saves no registers.
  char* Write(double value, char* out) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Slot& slot = SlotOf(bits);
    if (slot.size != 0 && slot.bits == bits) {
      std::memcpy(out, slot.text, kTextBytes);
      return out + slot.size;
    }
    return WriteAfresh(slot, bits, value, out);
  }

 private:
  static constexpr std::size_t kSlotBits = 12;
  static constexpr std::size_t kTextBytes = 23;
  struct Slot {
    std::uint64_t bits = 0;
    std::uint8_t size = 0;  // 0: empty (no text is empty)
    char text[kTextBytes] = {};
  };
  Slot& SlotOf(std::uint64_t bits) {
    // Fibonacci hashing: the top bits of the product mix every bit of the
    // value, so that nearby decimals spread over the slots.
    return m_slots[static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >>
                                            (64 - kSlotBits))];
  }
  // Writes `value` (whose bits are `bits`) at `out` and keeps its text in
  // `slot` when it fits; returns the end of the text.
  static char* WriteAfresh(Slot& slot, std::uint64_t bits, double value, char* out);
  std::array<Slot, std::size_t{1} << kSlotBits> m_slots{};
};

}  // namespace ruleset_frontend

#endif  // FRONTEND_NUMBER_TEXT_CACHE_H_
