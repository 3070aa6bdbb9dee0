/// Bounded waits for tests: wait on the event itself, never for a fixed time.
#pragma once

#include <chrono>
#include <functional>
#include <future>

namespace tolvane::testing {

/// Long enough for any healthy step, short enough that a hang fails the test.
inline constexpr std::chrono::seconds WAIT_LIMIT{20};

/// Polls `condition` until it holds or the bound passes; whether it held.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds bound = WAIT_LIMIT);

/// Whether `future` (a std::future or std::shared_future) is ready within WAIT_LIMIT.
template <typename Future>
bool ready_in_time(const Future& future) {
    return future.wait_for(WAIT_LIMIT) == std::future_status::ready;
}

}  // namespace tolvane::testing
