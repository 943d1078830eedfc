// The text of a number, as every front end writes it: the shortest decimal
// that reads back to exactly the same double. Thread-safe: no shared
// state.
#ifndef FRONTEND_NUMBER_TEXT_H_
#define FRONTEND_NUMBER_TEXT_H_

#include <cstddef>
#include <string>

namespace ruleset_frontend {

// The most bytes WriteShortestDouble puts down.
constexpr std::size_t kShortestDoubleBytes = 32;

// Appends the shortest decimal text that reads back to exactly `value`
// (std::to_chars without a precision): 0.5, -1, 1e+300, 0.1. Non-finite
// values give "nan", "inf" or "-inf".
void AppendShortestDouble(std::string& out, double value);

// The same text written at `out`, which has room for kShortestDoubleBytes;
// returns its end.
char* WriteShortestDouble(char* out, double value);

}  // namespace ruleset_frontend

#endif  // FRONTEND_NUMBER_TEXT_H_
