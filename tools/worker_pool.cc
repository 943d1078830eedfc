/*
 * Scores blocks on one thread per scorer. Submit queues a block, a worker scores it outside the
 * lock, and Wait sleeps until that block is marked done.
 */
#include "worker_pool.h"

namespace ruleset_cli {

WorkerPool::WorkerPool(const std::vector<std::unique_ptr<BlockScorer>>& scorers) {
  for (const auto& scorer : scorers) {
    m_threads.emplace_back([this, s = scorer.get()] { Work(*s); });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  for (std::thread& t : m_threads) t.join();
}

void WorkerPool::Submit(Block* block) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    block->done = false;
    m_queue.push_back(block);
  }
  m_wake.notify_one();
}

void WorkerPool::Wait(Block* block) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_finished.wait(lock, [block] { return block->done; });
  // The first error is kept, not cleared, so later waits rethrow it even for blocks that scored
  // without one.
  if (m_error) std::rethrow_exception(m_error);
}

void WorkerPool::Work(BlockScorer& scorer) {
  for (;;) {
    Block* block = nullptr;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
      // Stopping wins over queued work: blocks still queued never become done, so wait for them
      // before destroying the pool.
      if (m_stopping) return;
      block = m_queue.front();
      m_queue.pop_front();
    }
    try {
      scorer.ScoreBlock(block->rows, block->output, block->failure);
    } catch (...) {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_error) m_error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Set after an exception too, or Wait would never return.
      block->done = true;
    }
    m_finished.notify_all();
  }
}

}  // namespace ruleset_cli
