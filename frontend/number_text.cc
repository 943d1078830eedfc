#include "frontend/number_text.h"

#include <charconv>

namespace ruleset_frontend {

void AppendShortestDouble(std::string& out, double value) {
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace ruleset_frontend
