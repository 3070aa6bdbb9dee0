/// A pool for blocking jobs whose threads start on demand, up to a cap, and end when idle.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

#include "runtime/owned_thread.hpp"

namespace tolvane::runtime {

struct BlockingPoolLimits {
    /// The most threads alive at once (at least one).
    std::size_t max_threads = 16;
    /// How long an idle thread waits for a job before it ends.
    std::chrono::milliseconds keep_alive{2000};
};

class BlockingPool {
  public:
    /// Must not throw: nothing would catch it on the pool's thread. (Not spelled `noexcept` in
    /// the type: clang cannot instantiate libstdc++ 12's noexcept move_only_function.)
    using Job = std::move_only_function<void()>;

    explicit BlockingPool(BlockingPoolLimits limits);
    /// Runs the jobs already queued to completion, then joins every thread.
    ~BlockingPool();

    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    /// Queues `job` for the next free thread. A thread is started when no idle one is left for
    /// it and the cap allows; at the cap the job waits for a busy thread. Throws
    /// std::system_error, without queueing the job, when no thread is alive and none can be
    /// started.
    void post(Job job);

    /// Threads alive now, busy or idle.
    std::size_t thread_count() const;
    /// Threads alive now and waiting for a job.
    std::size_t idle_thread_count() const;

  private:
    using ThreadList = std::list<OwnedThread>;

    void start_thread();
    void thread_main(ThreadList::iterator self);
    void join_ended_threads();

    const BlockingPoolLimits limits_;
    mutable std::mutex mutex_;
    std::condition_variable job_queued_;
    std::deque<Job> jobs_;
    ThreadList threads_;
    std::vector<OwnedThread> ended_;  // ended when idle, joined by the next post or the destructor
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace tolvane::runtime
