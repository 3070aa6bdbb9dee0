#include "runtime/owned_thread.hpp"

#include <unistd.h>

#include <chrono>
#include <string>

namespace tolvane::runtime {
namespace {

// The kernel drops an ended thread within microseconds; the bound only guards against an id
// taken over by a new thread meanwhile.
constexpr std::chrono::seconds UNLIST_BOUND{1};

}  // namespace

pid_t OwnedThread::current_thread_id() {
    return ::gettid();
}

void OwnedThread::join() {
    thread_.join();
    const pid_t id = id_->load();
    const std::string entry = "/proc/self/task/" + std::to_string(id);
    const auto deadline = std::chrono::steady_clock::now() + UNLIST_BOUND;
    while (::access(entry.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

}  // namespace tolvane::runtime
