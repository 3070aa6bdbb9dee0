/*
 * Turns application events into scripts that run in the page through the shared channel. One path
 * reports a refused event name to its caller; the other drops that report.
 */
#include "host/window_app_handle.hpp"

#include <fmt/format.h>

#include "host/bridge_script.hpp"
#include "host/event_plugin.hpp"
#include "host/restart.hpp"
#include "log/log.hpp"

namespace tolvane::host {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib::host";

}  // namespace

WindowAppHandle::WindowAppHandle(std::shared_ptr<PageChannel> channel)
    : channel_(std::move(channel)) {}

std::expected<void, std::string> WindowAppHandle::try_emit(std::string_view event,
                                                           std::string payload_json) {
    if (!is_valid_event_name(event))
        return std::unexpected(fmt::format("invalid event name {}", event));
    // The name has been checked by now, so no script is built from an invalid one.
    channel_->run_script(event_script(event, payload_json));
    return {};
}

void WindowAppHandle::emit(std::string_view event, std::string payload_json) {
    (void)try_emit(event, std::move(payload_json));
}

void WindowAppHandle::restart() {
    // No test is needed: control comes back here only on failure, with the reason as the result.
    const auto failure = restart_process();
    log::error(LOG_TARGET, "restart failed: {}", failure);
}

}  // namespace tolvane::host
