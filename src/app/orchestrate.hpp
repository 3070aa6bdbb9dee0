/// The diagnostic run: from start-up to a finished support session, told to the page through
/// AppState and the application events.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "app/app_handle.hpp"
#include "collectors/collect.hpp"
#include "collectors/report.hpp"

namespace tolvane::app {

namespace asio = boost::asio;

/// How often the connection status goes to the page once the session is ready.
inline constexpr std::chrono::seconds CONNECTION_STATUS_INTERVAL{5};

/// What a run is aimed at; tests aim it at loopback peers and fake collectors.
struct RunSettings {
    std::string base_url;
    std::chrono::milliseconds status_interval = CONNECTION_STATUS_INTERVAL;
    collectors::SectionTable sections;
};

/// The run with the built-in server, interval and collectors. Must run on a Runtime worker.
asio::awaitable<void> orchestrate(std::shared_ptr<AppHandle> app);

/// The run aimed as `settings` say.
asio::awaitable<void> orchestrate_with(std::shared_ptr<AppHandle> app, RunSettings settings);

/// Emits the stored client's connection status every `interval`, for ever.
asio::awaitable<void> connection_status_task(std::shared_ptr<AppHandle> app,
                                             std::chrono::milliseconds interval);

/// A copy sharing nothing with `report` (its records are plain values).
collectors::DiagnosticReport clone_report(const collectors::DiagnosticReport& report);

}  // namespace tolvane::app
