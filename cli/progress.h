// Progress: the "N rows scored" line on standard error while a long run
// goes on, rewritten in place at most four times a second and only after
// the first second. It is meant for a terminal; a disabled one writes
// nothing. One object serves one thread.
#ifndef CLI_PROGRESS_H_
#define CLI_PROGRESS_H_

#include <chrono>
#include <cstdint>

namespace ruleset_cli {

class Progress {
 public:
  explicit Progress(bool enabled);

  // Shows `rows` when it is time to.
  void Update(std::uint64_t rows);

  // Clears the line, if one is shown, so that a message can follow.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  bool m_enabled;
  bool m_shown = false;
  Clock::time_point m_start;
  Clock::time_point m_last;
};

}  // namespace ruleset_cli

#endif  // CLI_PROGRESS_H_
