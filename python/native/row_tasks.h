// RowTasks: the rows of one scoring call split into tasks of kTaskRows
// rows, scored by `threads` worker threads sharing one CompiledModel and
// handed to the caller in row order as they complete, so that the caller
// can turn finished rows into Python objects while later rows are still
// being scored. With one thread no worker is started: Next scores each task
// on the caller's thread.
//
// Threads: one caller thread calls Next; the workers touch nothing but the
// model (read-only), the columns (read-only) and their own tasks' results.
#ifndef PYTHON_NATIVE_ROW_TASKS_H_
#define PYTHON_NATIVE_ROW_TASKS_H_

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "python/native/compiled_model.h"

namespace rulesetmodel_py {

class RowTasks {
 public:
  static constexpr std::size_t kTaskRows = 8192;

  // Starts scoring `rows` cases of `columns`; the model and the columns
  // must outlive the run.
  RowTasks(const CompiledModel& model, const std::vector<FieldColumn>& columns, std::size_t rows,
           int threads);
  // Stops handing out tasks and joins the workers.
  ~RowTasks();
  RowTasks(const RowTasks&) = delete;
  RowTasks& operator=(const RowTasks&) = delete;

  // Waits for the next task in row order and returns its result, its first
  // row in `begin`; null when every task has been returned. The result
  // stays valid until the next call. Rethrows the first failure of a
  // worker.
  const BlockResult* Next(std::size_t& begin);

 private:
  void Work();
  void ScoreTask(std::size_t task);

  const CompiledModel& m_model;
  const std::vector<FieldColumn>& m_columns;
  std::size_t m_rows;
  std::size_t m_taskCount;
  std::vector<BlockResult> m_results;  // one per task
  std::size_t m_returned = 0;          // tasks returned by Next

  std::mutex m_mutex;
  std::condition_variable m_taskDone;
  std::vector<bool> m_done;        // guarded by m_mutex
  std::size_t m_nextTask = 0;      // guarded by m_mutex
  bool m_stopping = false;         // guarded by m_mutex
  std::exception_ptr m_error;      // guarded by m_mutex
  std::vector<std::thread> m_workers;
};

}  // namespace rulesetmodel_py

#endif  // PYTHON_NATIVE_ROW_TASKS_H_
