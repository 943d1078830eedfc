// The number rule of the program's input: a cell of a numeric field is a
// number only when the whole cell is one, in the locale-independent form of
// std::from_chars. Thread-safe: no shared state.
#ifndef TOOLS_NUMBER_CELL_H_
#define TOOLS_NUMBER_CELL_H_

#include <string_view>

namespace ruleset_cli {

// Strict number of a whole cell: std::from_chars in its general format,
// independent of the locale, every byte consumed and the value finite.
// "nan", "inf", hex, " 1", "1 ", "+1", "1e400" and "12abc" are no numbers.
// Sets `value` and returns true for a number; leaves it alone otherwise.
bool ParseNumberCell(std::string_view cell, double& value);

}  // namespace ruleset_cli

#endif  // TOOLS_NUMBER_CELL_H_
