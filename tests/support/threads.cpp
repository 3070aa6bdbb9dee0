#include "support/threads.hpp"

#include <filesystem>
#include <thread>

namespace tolvane::testing {

#if defined(__SANITIZE_THREAD__)
namespace {
// ThreadSanitizer starts a thread of its own when the first thread of ours starts; start it now,
// so that counts taken by a test compare threads of ours alone.
const bool SANITIZER_THREAD_STARTED = [] {
    std::thread([] {}).join();
    return true;
}();
}  // namespace
#endif

std::size_t live_thread_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

}  // namespace tolvane::testing
