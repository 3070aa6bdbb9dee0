#include "support/threads.hpp"

#include <filesystem>

namespace tolvane::testing {

std::size_t live_thread_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

}  // namespace tolvane::testing
