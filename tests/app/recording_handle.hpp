/// An application handle that records every event, and a fixture that gives each test a fresh
/// run state on its own run time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "runtime/runtime.hpp"
#include "support/log_capture.hpp"
#include "websocket/test_peer.hpp"

namespace tolvane::testing {

struct RecordedEvent {
    std::string name;
    std::string payload;
    std::chrono::steady_clock::time_point at;
    /// get_current_state as it answered while the event was being emitted.
    std::optional<std::string> state;
};

class RecordingHandle : public app::AppHandle {
  public:
    /// With a run time, every event but the connection status also records a state snapshot.
    explicit RecordingHandle(runtime::Runtime* snapshot_runtime = nullptr)
        : snapshot_runtime_(snapshot_runtime) {}

    void emit(std::string_view event, std::string payload_json) override;
    void restart() override {}

    std::vector<RecordedEvent> events() const;
    /// Waits until `done` holds for the events so far; whether it did within the bound.
    bool wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                  std::chrono::milliseconds bound = WAIT_LIMIT);

  private:
    runtime::Runtime* snapshot_runtime_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedEvent> events_;
};

/// Each test starts from the initial run state and leaves none behind.
class AppTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string current_state();

    LogCapture logs_{"trace"};
    runtime::Runtime runtime_{4};
    std::shared_ptr<RecordingHandle> app_ = std::make_shared<RecordingHandle>(&runtime_);
};

}  // namespace tolvane::testing
