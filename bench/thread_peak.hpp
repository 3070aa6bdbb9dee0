/// The most threads the process had alive at once while a sampler watched.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace tolvane::bench {

/// Samples the process's thread count on a thread of its own from construction to `stop`.
/// Threads that start and end between two samples are missed, so the figure is a lower bound.
class ThreadPeak {
  public:
    ThreadPeak();
    ~ThreadPeak();
    ThreadPeak(const ThreadPeak&) = delete;
    ThreadPeak& operator=(const ThreadPeak&) = delete;

    /// Ends sampling; the peak seen, the sampler's own thread not counted.
    std::size_t stop();

  private:
    std::atomic<std::size_t> peak_{0};
    std::jthread sampler_;
};

/// Threads alive in this process now, from /proc/self/status; 0 when it cannot be read.
std::size_t current_thread_count();

}  // namespace tolvane::bench
