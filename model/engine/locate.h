// Value location: where a case value falls among a predictor's sorted
// distinct thresholds t[0..n-1]. Location 2r is the open interval below
// t[r] (above t[r-1]), 2r+1 is t[r] itself, 2n+1 is NaN. The thresholds
// are padded with NaN to whole blocks of 16 with a leader (the last
// threshold) per block: a binary search over the leaders finds the block
// (of two blocks, one comparison), a search of four comparisons without
// branches the rank within it. String predictors index their codes
// straight into a table of locations.
//
// RuleSetEngine::Locate (and OwnLocation, a predictor's location among a
// table's own thresholds) is defined here, inline, for the scoring loop and
// the build; the thresholds themselves are laid out by
// RuleSetEngine::Builder::SetThresholds (locate.cc).
#ifndef RULESET_ENGINE_LOCATE_H_
#define RULESET_ENGINE_LOCATE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/rule_set_engine.h"

namespace KVZantor_931 {
namespace engine {

constexpr std::size_t kBlock = 16;

// Number of the 16 thresholds at t that are below x, when t[15] is not
// (a block's last threshold, or its NaN padding): a search without
// branches, each step one comparison that halves the block. The
// thresholds are sorted with the padding last, so those below x come
// first.
inline std::size_t RankInBlock16(const double* t, double x) {
  std::size_t rank = t[7] < x ? 8 : 0;
  rank += t[rank + 3] < x ? 4 : 0;
  rank += t[rank + 1] < x ? 2 : 0;
  rank += t[rank] < x ? 1 : 0;
  return rank;
}

// A value inside location `loc` of sorted distinct thresholds t[0..n-1];
// false when the location holds no double (an open interval between
// neighbouring doubles, or below -inf / above +inf).
bool Representative(const std::vector<double>& t, std::size_t n, std::size_t loc, double& x);

// Comparison values made thresholds: with the system-missing value and the
// missing string code added, NaN removed, sorted, equal values once.
void SortThresholds(std::vector<double>& list, double sysmis);

}  // namespace engine

inline std::uint32_t RuleSetEngine::Locate(const Predictor& predictor, double x) const {
  if (!predictor.codeLocations.empty()) {
    const double c = x + 2.0;
    if (c >= 0.0 && c < static_cast<double>(predictor.codeLocations.size())) {
      const auto i = static_cast<std::size_t>(c);
      if (static_cast<double>(i) == c) return predictor.codeLocations[i];
    }
  }
  const std::size_t n = predictor.count;
  if (x != x) return static_cast<std::uint32_t>(2 * n + 1);
  const double* t = predictor.thresholds.data();
  std::size_t blocks = predictor.leaders.size();
  if (blocks == 1 || blocks == 2) {
    // Fewer than 32 thresholds, the last block ending in NaN padding: the
    // second block when the first lies wholly below x, then the rank in
    // the block.
    const std::size_t first = blocks == 2 && t[engine::kBlock - 1] < x ? engine::kBlock : 0;
    const std::size_t rank = first + engine::RankInBlock16(t + first, x);
    return static_cast<std::uint32_t>(2 * rank + (t[rank] == x ? 1 : 0));
  }
  // Blocks whose last threshold is below x lie wholly below it.
  const double* leaders = predictor.leaders.data();
  const double* base = leaders;
  while (blocks > 1) {
    const std::size_t half = blocks / 2;
    base = base[half - 1] < x ? base + half : base;
    blocks -= half;
  }
  const std::size_t below = static_cast<std::size_t>(base - leaders) + (*base < x ? 1 : 0);
  std::size_t rank = below * engine::kBlock;
  if (below < predictor.leaders.size()) rank += engine::RankInBlock16(t + rank, x);
  return static_cast<std::uint32_t>(2 * rank + (t[rank] == x ? 1 : 0));
}

// The location among a table's own thresholds of the predictor's
// location `location`: with i the first bound not below it, the interval
// below own threshold i, or the threshold itself when they are equal.
inline std::uint32_t RuleSetEngine::OwnLocation(const std::vector<std::uint32_t>& bounds,
                                                std::uint32_t location) {
  const std::uint32_t* base = bounds.data();
  std::size_t count = bounds.size();
  while (count > 1) {
    const std::size_t half = count / 2;
    base = base[half - 1] < location ? base + half : base;
    count -= half;
  }
  if (*base < location) ++base;  // never past the last bound, the NaN location
  const auto i = static_cast<std::uint32_t>(base - bounds.data());
  return 2 * i + (*base == location ? 1 : 0);
}

}  // namespace KVZantor_931

#endif  // RULESET_ENGINE_LOCATE_H_
