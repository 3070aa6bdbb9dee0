/// The calling process's threads, as the kernel lists them.
#pragma once

#include <cstddef>

namespace tolvane::testing {

/// Threads alive in this process now (entries of /proc/self/task).
std::size_t live_thread_count();

}  // namespace tolvane::testing
