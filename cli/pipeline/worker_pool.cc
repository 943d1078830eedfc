/*
 * Runs one thread per scorer over a shared queue. Submit queues a block and wakes a thread, which
 * takes a block under the mutex, scores it outside the lock and marks it done for Wait. The mutex
 * guards the queue, the flags and the first stored exception.
 */
#include "cli/pipeline/worker_pool.h"

#include <algorithm>

namespace ruleset_cli {

std::thread StartThread(std::function<void()> work) { return std::thread(std::move(work)); }

WorkerPool::WorkerPool(const std::vector<std::unique_ptr<BlockScorer>>& scorers,
                       const ThreadStarter& start) {
  m_threads.reserve(scorers.size());
  try {
    for (std::size_t i = 0; i < scorers.size(); ++i) {
      m_threads.push_back(start([this, i, s = scorers[i].get()] { Work(i, *s); }));
    }
  } catch (...) {
    // The destructor does not run for a constructor that throws; without
    // this the started threads would wait on m_wake for ever, and
    // destroying a joinable std::thread ends the process.
    Stop();
    throw;
  }
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Stop() {
  {
    // Setting the flag under the lock keeps a thread from missing the wake-up between testing its
    // condition and going to sleep.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  for (std::thread& t : m_threads) {
    if (t.joinable()) t.join();
  }
}

void WorkerPool::Submit(Block* block, bool first) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    block->done = false;
    if (first) {
      m_queue.push_front(block);
      m_urgent = block;
    } else {
      m_queue.push_back(block);
    }
  }
  m_wake.notify_one();
}

void WorkerPool::Wait(Block* block) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_finished.wait(lock, [block] { return block->done; });
  // The exception may come from another block, and it stays stored, so later waits throw it too.
  if (m_error) std::rethrow_exception(m_error);
}

Block* WorkerPool::Take(std::size_t worker) {
  auto taken = m_queue.begin();
  // With blocks for workers 0, 1 queued, worker 1 takes the second, unless the front one is
  // urgent.
  if (*taken != m_urgent) {
    const auto own = std::find_if(m_queue.begin(), m_queue.end(),
                                  [worker](const Block* b) { return b->worker == worker; });
    if (own != m_queue.end()) taken = own;
  }
  Block* const block = *taken;
  m_queue.erase(taken);
  if (block == m_urgent) m_urgent = nullptr;
  return block;
}

void WorkerPool::Work(std::size_t worker, BlockScorer& scorer) {
  for (;;) {
    Block* block = nullptr;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
      if (m_stopping) return;
      block = Take(worker);
    }
    try {
      block->ScoreSome(scorer);
    } catch (...) {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_error) m_error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Set after a failure too, or Wait would never return; the exception is stored before this,
      // so Wait finds it.
      block->done = true;
    }
    m_finished.notify_all();
  }
}

}  // namespace ruleset_cli
