/// Bounded waits for the run-time tests.
#pragma once

#include <chrono>
#include <future>

namespace tolvane::runtime::testing {

/// Long enough for any healthy run, short enough that a hang fails the test.
inline constexpr std::chrono::seconds WAIT_LIMIT{20};

template <typename T>
bool ready_in_time(std::future<T>& future) {
    return future.wait_for(WAIT_LIMIT) == std::future_status::ready;
}

}  // namespace tolvane::runtime::testing
