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

#include "frontend/number_text.h"

namespace ruleset_frontend {

class NumberTextCache {
 public:
  // The most bytes Write puts down.
  static constexpr std::size_t kMaxTextBytes = kShortestDoubleBytes;

  // Writes the text AppendShortestDouble writes for `value` at `out`,
  // which has room for kMaxTextBytes, and returns the end of the text.
  char* Write(double value, char* out);

 private:
  static constexpr std::size_t kSlotBits = 12;
  static constexpr std::size_t kTextBytes = 23;
  struct Slot {
    std::uint64_t bits = 0;
    std::uint8_t size = 0;  // 0: empty (no text is empty)
    char text[kTextBytes] = {};
  };
  std::array<Slot, std::size_t{1} << kSlotBits> m_slots{};
};

}  // namespace ruleset_frontend

#endif  // FRONTEND_NUMBER_TEXT_CACHE_H_
