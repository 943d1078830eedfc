/*
 * Sends diagnostics to standard error; Message joins the whole line first and adds its line break
 * after the escaping, so that it stays a break.
 */
#include "cli/messages.h"

#include "cli/port/port.h"
#include "frontend/error_text.h"

namespace ruleset_cli {

using ruleset_port::WriteSome;
using ruleset_port::kStandardError;

void WriteToStandardError(std::string_view text) {
  [[maybe_unused]] const std::ptrdiff_t n = WriteSome(kStandardError, text.data(), text.size());
}

void Message(const std::string& text) {
  WriteToStandardError(std::string(kProgramName) + ": " +
                       ruleset_frontend::EscapeControlBytes(text) + "\n");
}

}  // namespace ruleset_cli
