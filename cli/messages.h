// Lines of ruleset-score on standard error. Each is handed to the system
// in one write call, so lines of different threads do not mix. A failed
// write is ignored: standard error may be gone, and nothing more can be
// done then. Thread-safe.
#ifndef CLI_MESSAGES_H_
#define CLI_MESSAGES_H_

#include <string>
#include <string_view>

namespace ruleset_cli {

// The program's name, in front of its messages.
inline constexpr const char kProgramName[] = "ruleset-score";

// Writes `text` as it is.
void WriteToStandardError(std::string_view text);

// Writes "ruleset-score: TEXT" and a line break, TEXT escaped
// (ruleset_frontend::EscapeControlBytes).
void Message(const std::string& text);

}  // namespace ruleset_cli

#endif  // CLI_MESSAGES_H_
