/// The run's handle on the window: application events to the page, and the restart.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "host/page_channel.hpp"

namespace tolvane::host {

class WindowAppHandle final : public app::AppHandle {
  public:
    explicit WindowAppHandle(std::shared_ptr<PageChannel> channel);

    /// Hands `event` with its JSON payload to every listener of the page; fails for an event
    /// name that is not valid. Any thread.
    std::expected<void, std::string> try_emit(std::string_view event, std::string payload_json);

    void emit(std::string_view event, std::string payload_json) override;
    /// Starts the program anew; returns, after logging why, only when that fails.
    void restart() override;

  private:
    std::shared_ptr<PageChannel> channel_;
};

}  // namespace tolvane::host
