#include "runtime/blocking_pool.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace tolvane::runtime {

BlockingPool::BlockingPool(BlockingPoolLimits limits)
    : limits_{std::max<std::size_t>(limits.max_threads, 1), limits.keep_alive} {}

BlockingPool::~BlockingPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    job_queued_.notify_all();
    // Once stopping, no thread leaves the list on its own: each drains the queue and returns.
    for (auto& thread : threads_)
        thread.join();
    join_ended_threads();
}

void BlockingPool::post(Job job) {
    join_ended_threads();
    std::unique_lock lock(mutex_);
    const bool needs_thread = jobs_.size() + 1 > idle_ && threads_.size() < limits_.max_threads;
    if (needs_thread && !stopping_) {
        try {
            start_thread();
        } catch (const std::system_error&) {
            // A thread already alive takes the job later; with none, nothing ever would.
            if (threads_.empty())
                throw;
        }
    } else if (threads_.empty()) {
        throw std::system_error(std::make_error_code(std::errc::operation_canceled),
                                "the blocking pool is shutting down");
    }
    jobs_.push_back(std::move(job));
    lock.unlock();
    job_queued_.notify_one();
}

std::size_t BlockingPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

std::size_t BlockingPool::idle_thread_count() const {
    std::lock_guard lock(mutex_);
    return idle_;
}

void BlockingPool::start_thread() {
    // The new thread waits for `mutex_`, held by the caller, so it finds its own entry filled in.
    auto self = threads_.emplace(threads_.end());
    try {
        *self = OwnedThread([this, self] { thread_main(self); });
    } catch (...) {
        threads_.erase(self);
        throw;
    }
}

void BlockingPool::thread_main(ThreadList::iterator self) {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        job_queued_.wait_for(lock, limits_.keep_alive,
                             [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (!jobs_.empty()) {
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr;  // what it holds goes before the lock is taken again
            lock.lock();
            continue;
        }
        if (stopping_)
            return;  // the destructor joins this thread
        ended_.push_back(std::move(*self));
        threads_.erase(self);
        return;
    }
}

void BlockingPool::join_ended_threads() {
    std::vector<OwnedThread> ended;
    {
        std::lock_guard lock(mutex_);
        ended.swap(ended_);
    }
    for (auto& thread : ended)
        thread.join();
}

}  // namespace tolvane::runtime
