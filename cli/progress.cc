/*
 * Draws a row counter over itself on standard error: a carriage return restarts the line for each
 * update, and Finish erases it only if one was drawn.
 */
#include "cli/progress.h"

#include <string>

#include "cli/messages.h"

namespace ruleset_cli {

Progress::Progress(bool enabled) : m_enabled(enabled), m_start(Clock::now()) {}

void Progress::Update(std::uint64_t rows) {
  if (!m_enabled) return;
  const Clock::time_point now = Clock::now();
  // Both limits must have passed: a call 900 milliseconds after the start writes nothing.
  if (now - m_start < std::chrono::seconds(1) || now - m_last < std::chrono::milliseconds(250)) {
    return;
  }
  m_last = now;
  m_shown = true;
  WriteToStandardError("\r" + std::string(kProgramName) + ": " + std::to_string(rows) +
                       " rows scored");
}

void Progress::Finish() {
  if (!m_shown) return;
  m_shown = false;
  WriteToStandardError("\r\033[K");
}

}  // namespace ruleset_cli
