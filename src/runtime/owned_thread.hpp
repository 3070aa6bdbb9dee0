/// A thread whose join returns only once the system no longer lists it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace tolvane::runtime {

/// std::thread's join returns as soon as the thread has stopped running, while the kernel may
/// still list it among the process's threads for a moment. A run time promises that none of its
/// threads is left once it is gone, so its joins wait for that moment too.
class OwnedThread {
  public:
    OwnedThread() = default;

    /// Starts `body` on a new thread; throws std::system_error when it cannot be started.
    template <typename F>
    explicit OwnedThread(F body)
        : id_(std::make_unique<std::atomic<pid_t>>(0)),
          thread_([id = id_.get(), body = std::move(body)]() mutable {
              id->store(current_thread_id());
              body();
          }) {}

    bool joinable() const { return thread_.joinable(); }

    /// Waits until the thread has ended and the system lists it no more.
    void join();

  private:
    static pid_t current_thread_id();

    std::unique_ptr<std::atomic<pid_t>> id_;  // the kernel's id, set by the thread when it starts
    std::thread thread_;
};

}  // namespace tolvane::runtime
