#include "messages.h"

#include <unistd.h>

namespace ruleset_cli {

void WriteToStandardError(std::string_view text) {
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
}

void Message(const std::string& text) {
  WriteToStandardError(std::string(kProgramName) + ": " + text + "\n");
}

}  // namespace ruleset_cli
