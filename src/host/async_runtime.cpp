#include "host/async_runtime.hpp"

namespace tolvane::host {
namespace {

// The application's tasks mostly wait on the page, the support server and timers; its blocking
// jobs (the collection, the update check and download) are few and start as threads only while
// they run.
constexpr unsigned HOST_WORKER_THREADS = 2;
constexpr runtime::BlockingPoolLimits HOST_BLOCKING_LIMITS{.max_threads = 8,
                                                           .keep_alive = std::chrono::seconds(2)};

}  // namespace

runtime::Runtime& async_runtime() {
    // Never destroyed: its tasks may run until the process ends, which joins nothing.
    static auto* const runtime = new runtime::Runtime(HOST_WORKER_THREADS, HOST_BLOCKING_LIMITS);
    return *runtime;
}

}  // namespace tolvane::host
