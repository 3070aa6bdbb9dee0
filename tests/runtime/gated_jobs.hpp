/// Jobs that block until a test lets them go, and a count of them.
#pragma once

#include <atomic>
#include <future>
#include <mutex>

namespace tolvane::testing {

/// Holds jobs until opened; opens on destruction too, so a failing test never leaves a pool
/// thread blocked.
class Gate {
  public:
    Gate() : opened_(open_.get_future().share()) {}
    ~Gate() { open(); }

    void open() {
        std::call_once(once_, [this] { open_.set_value(); });
    }
    void wait() const { opened_.wait(); }

  private:
    std::promise<void> open_;
    std::shared_future<void> opened_;
    std::once_flag once_;
};

/// Counts the jobs running now, the most seen at once, and the finished ones.
struct Tally {
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> finished{0};

    void enter() {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    }
    void leave() {
        --running;
        ++finished;
    }
};

}  // namespace tolvane::testing
