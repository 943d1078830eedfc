// ScoringLog: the process-wide trace log. Off by default (threshold 0);
// a line is written when its level is at least 1 and not above the
// threshold. The sink defaults to standard error and can be replaced, so
// tests and the command-line host can capture lines. TraceText is
// thread-safe (one mutex around formatting and the sink call); the level
// check before it takes no lock.
#ifndef KVHOST_SCORING_LOG_H_
#define KVHOST_SCORING_LOG_H_

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "host/export.h"

namespace KVZantor_931 {

class KVHOST_API ScoringLog {
 public:
  using Sink = std::function<void(const std::string& line)>;

  static ScoringLog* GetInstance();

  // Writes one printf-style line (a newline is added) when `level` is
  // enabled.
  void TraceText(int level, const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;

  // Lines of level 1..threshold are written; 0 turns tracing off.
  void SetLevel(int threshold) { m_threshold.store(threshold); }
  int GetLevel() const { return m_threshold.load(); }
  bool IsEnabled(int level) const { return level >= 1 && level <= m_threshold.load(); }

  // Replaces the sink; an empty sink restores standard error. The sink
  // receives each line without its newline (the standard-error sink adds
  // one) and is called under the log's lock, so it must not trace itself.
  void SetSink(Sink sink);

 private:
  ScoringLog() = default;
  std::atomic<int> m_threshold{0};
  std::mutex m_mutex;
  Sink m_sink;
};

}  // namespace KVZantor_931

#endif  // KVHOST_SCORING_LOG_H_
