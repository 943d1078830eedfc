// Bit helpers for the word-at-a-time loops of the engine and the readers:
// whether SSE2 is there (KVHOST_HAVE_SSE2, with <emmintrin.h> included),
// and the index of the lowest set bit of a word. Header-only: nothing to
// link, usable from any layer.
#ifndef KVHOST_BIT_OPS_H_
#define KVHOST_BIT_OPS_H_

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KVHOST_HAVE_SSE2 1
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace KVZantor_931 {

// Index of the lowest set bit of a non-zero word.
inline int LowestBit(std::uint64_t word) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_ctzll(word);
#elif defined(_MSC_VER) && defined(_M_X64)
  unsigned long index = 0;
  _BitScanForward64(&index, word);
  return static_cast<int>(index);
#else
  int lowest = 0;
  while ((word & (std::uint64_t{1} << lowest)) == 0) ++lowest;
  return lowest;
#endif
}

// Index of the lowest set bit of a non-zero 32-bit mask (an SSE2 byte
// mask, for one).
inline int LowestBit(std::uint32_t mask) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_ctz(mask);
#elif defined(_MSC_VER)
  unsigned long index = 0;
  _BitScanForward(&index, mask);
  return static_cast<int>(index);
#else
  int lowest = 0;
  while ((mask & (std::uint32_t{1} << lowest)) == 0) ++lowest;
  return lowest;
#endif
}

}  // namespace KVZantor_931

#endif  // KVHOST_BIT_OPS_H_
