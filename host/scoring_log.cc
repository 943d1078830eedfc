/*
 * Formats trace lines and hands them to the replaceable sink or standard error. One mutex covers
 * both replacing the sink and calling it, so a sink is not swapped in the middle of a line.
 */
#include "host/scoring_log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace KVZantor_931 {

ScoringLog* ScoringLog::GetInstance() {
  static ScoringLog instance;
  return &instance;
}

void ScoringLog::SetSink(Sink sink) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sink = std::move(sink);
}

void ScoringLog::TraceText(int level, const char* format, ...) {
  if (!IsEnabled(level) || format == nullptr) return;

  std::lock_guard<std::mutex> lock(m_mutex);
  char stackBuffer[512];
  std::string line;
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(again, args);
  int length = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // length leaves out the terminating null: 511 characters fit, 512 take the heap path.
  if (static_cast<size_t>(length) < sizeof stackBuffer) {
    line.assign(stackBuffer, static_cast<size_t>(length));
  } else {
    std::vector<char> heapBuffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(heapBuffer.data(), heapBuffer.size(), format, again);
    line.assign(heapBuffer.data(), static_cast<size_t>(length));
  }
  va_end(again);

  if (m_sink) {
    m_sink(line);
  } else {
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

}  // namespace KVZantor_931
