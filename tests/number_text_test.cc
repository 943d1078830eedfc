// The text of a number in every front end's output: the shortest that
// reads back to the same double.
#include "frontend/number_text.h"
#include "frontend/number_text_cache.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using ruleset_frontend::AppendShortestDouble;
using ruleset_frontend::NumberTextCache;

TEST(NumberText, NumbersAreTheShortestTextThatReadsBack) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0"},
      {-0.0, "-0"},
      {0.5, "0.5"},
      {-1.0, "-1"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {100.0, "100"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      // The shorter of the fixed and the scientific form.
      {123456789012345678.0, "123456789012345680"},
      {1e21, "1e+21"},
      {0.0001, "1e-04"},
      {0.001, "0.001"},
      {std::nan(""), "nan"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    std::string out;
    AppendShortestDouble(out, value);
    EXPECT_EQ(out, text);
  }
}

// The cache writes what AppendShortestDouble writes, for values met the
// first time, met again, pushed out of their slot by others, and too long
// to keep (the longest shortest text, 24 bytes).
TEST(NumberText, CacheWritesTheSameTextsAsTheShortestForm) {
  std::vector<double> values = {0.0,   -0.0,    0.5, 0.1,    1.0 / 3.0,
                                1e300, 5e-324, 1e21, 0.0001, std::nan(""),
                                std::numeric_limits<double>::infinity(),
                                -2.2250738585072014e-308, 1.7976931348623157e308};
  // Confidences as a weighted sum makes them: sums of k/1000 over counts.
  for (int k = 1; k <= 3000; ++k) values.push_back((k % 997) / 1000.0 / (1 + k % 7));
  NumberTextCache cache;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Every round in another order, so that values meet in their slots.
      const double value = values[round == 1 ? values.size() - 1 - i : (i * 7) % values.size()];
      std::string expected;
      AppendShortestDouble(expected, value);
      char out[NumberTextCache::kMaxTextBytes];
      const std::string text(out, cache.Write(value, out));
      ASSERT_EQ(text, expected) << "round " << round << ", value " << i;
    }
  }
}

// The short decimals (at most 15 digits, 0.001 to 10,000) are written
// without the general algorithm: they must come out as std::to_chars
// writes them, at the edges of that range and next to every value too.
TEST(NumberText, ShortDecimalsAreWrittenAsToCharsWritesThem) {
  std::vector<double> values;
  for (const double edge : {1e-3, 1e-2, 1e-1, 1.0, 10.0, 100.0, 1e3, 1e4}) {
    values.push_back(edge);
    values.push_back(std::nextafter(edge, 0.0));
    values.push_back(std::nextafter(edge, 1e300));
  }
  // Decimals of 1 to 17 digits at every magnitude, confidences as sums and
  // quotients make them, and their neighbours.
  std::uint64_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const int digits = 1 + static_cast<int>((state >> 33) % 17);
    const int scale = static_cast<int>((state >> 40) % 22);
    const double mantissa = static_cast<double>((state >> 11) % 100000000000000000ULL);
    double value = std::floor(mantissa / std::pow(10.0, 17 - digits)) / std::pow(10.0, scale);
    if (i % 3 == 1) value = static_cast<double>(i % 1000) / 1000.0 / (1 + i % 7);
    if (i % 5 == 2) value = std::nextafter(value, i % 2 == 0 ? 0.0 : 1e300);
    values.push_back(i % 4 == 3 ? -value : value);
  }
  for (const double value : values) {
    char expected[64];
    const std::string text(expected, std::to_chars(expected, expected + sizeof expected, value).ptr);
    std::string out;
    AppendShortestDouble(out, value);
    ASSERT_EQ(out, text);
  }
}

}  // namespace
