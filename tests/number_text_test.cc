// The text of a number in every front end's output: the shortest that
// reads back to the same double.
#include "frontend/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using ruleset_frontend::AppendShortestDouble;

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

}  // namespace
