/*
 * Implements the recording handle and the fixture's resets, both of which work on the process-wide
 * state and client cells. Emitted events are stored under a mutex, and each new one wakes
 * wait_for.
 */
#include "recording_handle.hpp"

#include "app/app_state.hpp"
#include "app/commands.hpp"

namespace tolvane::testing {
namespace {

boost::asio::awaitable<void> reset_cells() {
    {
        // The inner block lets go of the state before the client cell is locked, so the two are
        // not held together.
        auto state = co_await app::APP_STATE.write();
        *state = app::AppState{};
    }
    auto cell = co_await app::WS_CLIENT->write();
    cell->reset();
}

}  // namespace

void RecordingHandle::emit(std::string_view event, std::string payload_json) {
    RecordedEvent recorded{std::string(event), std::move(payload_json),
                           std::chrono::steady_clock::now(), std::nullopt};
    if (snapshot_runtime_ != nullptr && event != app::EVENT_CONNECTION_STATUS) {
        // Blocks the emitting thread until the state has been read, so the caller must not hold
        // APP_STATE for writing. The mutex is taken only afterwards, which keeps readers free
        // meanwhile.
        recorded.state = run_task(*snapshot_runtime_, app::get_current_state());
    }
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(recorded));
    changed_.notify_all();
}

std::vector<RecordedEvent> RecordingHandle::events() const {
    const std::lock_guard lock(mutex_);
    return events_;
}

bool RecordingHandle::wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                               std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    // The condition runs with mutex_ held, so it must use the vector it is given; calling events()
    // from it would lock the same mutex twice.
    return changed_.wait_for(lock, bound, [&] { return done(events_); });
}

void AppTest::SetUp() {
    run_task(runtime_, reset_cells());
}

void AppTest::TearDown() {
    // The stored client's connection must go before the run time that serves it.
    run_task(runtime_, reset_cells());
}

std::string AppTest::current_state() {
    return run_task(runtime_, app::get_current_state());
}

}  // namespace tolvane::testing
