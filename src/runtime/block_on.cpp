#include "runtime/block_on.hpp"

#include <stdexcept>

namespace tolvane::runtime::detail {
namespace {

// How often a stand-in worker looks whether it may stop.
constexpr std::chrono::milliseconds STAND_IN_CHECK_INTERVAL{10};

}  // namespace

void refuse_nested_entry() {
    const ThreadRole role = current_context().role;
    if (role == ThreadRole::MultiThreadEntry || role == ThreadRole::CurrentThreadEntry) {
        throw std::logic_error(
            "cannot start an asynchronous run time's blocking entry from within one");
    }
}

StandInWorker::StandInWorker(Runtime& runtime)
    : thread_([&runtime](std::stop_token stop) {
          ScopedThreadContext context({&runtime, ThreadRole::Worker});
          asio::io_context& io = runtime.io_context();
          while (!stop.stop_requested() && !io.stopped())
              io.run_one_for(STAND_IN_CHECK_INTERVAL);
      }) {}

StandInWorker::~StandInWorker() = default;  // the jthread asks to stop, then joins

}  // namespace tolvane::runtime::detail
