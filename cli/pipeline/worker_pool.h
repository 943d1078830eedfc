// WorkerPool: worker threads, each with its own BlockScorer, that score
// the blocks submitted to them. A block names the worker it is meant for
// (Block::worker): each worker takes the earliest queued block meant for
// it, or the earliest of all when none is, so that a block's buffers are
// written by the same core run after run while an idle worker still helps
// a busy one. A block submitted `first` goes to whichever worker is free
// first: the caller waits for it before any other. The caller waits for the blocks in the order it submitted
// them. Submit and Wait are called by one thread, the pool's owner.
#ifndef CLI_PIPELINE_WORKER_POOL_H_
#define CLI_PIPELINE_WORKER_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/pipeline/block.h"
#include "cli/pipeline/block_scorer.h"

namespace ruleset_cli {

// Starts a thread running `work`; throws (std::system_error) when the
// system has no thread to give.
using ThreadStarter = std::function<std::thread(std::function<void()> work)>;

// The ordinary starter: a std::thread.
std::thread StartThread(std::function<void()> work);

class WorkerPool {
 public:
  // One thread per scorer, each started by `start`; the scorers must
  // outlive the pool. When a thread cannot be started, the threads already
  // running are stopped and joined and the starter's exception passes on.
  explicit WorkerPool(const std::vector<std::unique_ptr<BlockScorer>>& scorers,
                      const ThreadStarter& start = StartThread);
  // Stops the threads once they have finished the block in hand; blocks
  // not yet taken stay unscored.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `block` for scoring (Block::ScoreSome), at the end of the queue
  // or, `first`, at its front; it must stay alive until Wait returns for it
  // or the pool is destroyed.
  void Submit(Block* block, bool first = false);

  // Waits until `block` is scored. Rethrows the first exception a worker
  // met.
  void Wait(Block* block);

 private:
  void Work(std::size_t worker, BlockScorer& scorer);
  // The block worker `worker` takes next from a queue that is not empty,
  // taken out of it; under the lock.
  Block* Take(std::size_t worker);
  // Wakes every thread and joins it.
  void Stop();

  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_finished;
  std::deque<Block*> m_queue;
  Block* m_urgent = nullptr;  // queued at the front by Submit(first), for any worker
  bool m_stopping = false;
  std::exception_ptr m_error;
};

}  // namespace ruleset_cli

#endif  // CLI_PIPELINE_WORKER_POOL_H_
