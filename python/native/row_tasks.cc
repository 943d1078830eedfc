/*
 * Scores a call's rows in fixed-size tasks and gives the results back in row order. Workers claim
 * task numbers from a shared counter and may finish in any order; Next waits for the one task that
 * is due. The mutex guards the counter, the done flags, the stop flag and the error, while scoring
 * itself runs outside it.
 */
#include "python/native/row_tasks.h"

#include <algorithm>

namespace rulesetmodel_py {

// The task count rounds up: 8192 rows make 1 task, 8193 make 2 and 0 make none, in which case no
// worker starts either.
RowTasks::RowTasks(const CompiledModel& model, const std::vector<FieldColumn>& columns,
                   std::size_t rows, int threads)
    : m_model(model),
      m_columns(columns),
      m_rows(rows),
      m_taskCount((rows + kTaskRows - 1) / kTaskRows),
      m_results(m_taskCount),
      m_done(m_taskCount, false) {
  const std::size_t workers =
      threads <= 1 ? 0 : std::min(static_cast<std::size_t>(threads), m_taskCount);
  try {
    for (std::size_t i = 0; i < workers; ++i) m_workers.emplace_back([this] { Work(); });
  } catch (...) {
    // A thread that cannot be started: the ones running stop and are joined.
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    // The destructor does not run when a constructor throws, and destroying a joinable std::thread
    // ends the process.
    for (std::thread& worker : m_workers) worker.join();
    throw;
  }
}

RowTasks::~RowTasks() {
  {
    // The lock is released before the joins because a worker needs it to finish; a task already
    // claimed is scored to its end.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  for (std::thread& worker : m_workers) worker.join();
}

void RowTasks::ScoreTask(std::size_t task) {
  const std::size_t begin = task * kTaskRows;
  m_model.ScoreRange(m_columns, begin, std::min(m_rows, begin + kTaskRows), m_results[task]);
}

void RowTasks::Work() {
  for (;;) {
    std::size_t task = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stopping || m_nextTask >= m_taskCount) return;
      task = m_nextTask++;
    }
    std::exception_ptr error;
    try {
      ScoreTask(task);
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Set after the result is written and under the lock, so Next sees a complete result. The
      // flags of vector<bool> share bytes, so even different tasks' flags need the lock.
      m_done[task] = true;
      if (error && !m_error) {
        m_error = error;
        m_stopping = true;
      }
    }
    m_taskDone.notify_all();
  }
}

const BlockResult* RowTasks::Next(std::size_t& begin) {
  if (m_returned >= m_taskCount) return nullptr;
  const std::size_t task = m_returned;
  if (m_workers.empty()) {
    ScoreTask(task);
  } else {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_taskDone.wait(lock, [this, task] { return m_done[task] || m_error; });
    if (m_error) std::rethrow_exception(m_error);
  }
  // The result before this one is no longer needed.
  if (task > 0) m_results[task - 1] = BlockResult();
  // Advanced only on success: without workers, a call after a failed one scores the same task
  // again.
  ++m_returned;
  begin = task * kTaskRows;
  return &m_results[task];
}

}  // namespace rulesetmodel_py
