/// The update check at start-up: a newer signed build is installed and the program restarted.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "config/app_config.hpp"
#include "host/updater/updater.hpp"

namespace tolvane::app {

namespace asio = boost::asio;

/// The name this program's build has in the update manifest.
inline constexpr std::string_view UPDATER_TARGET = "darwin-universal";

/// What one check is aimed at; tests aim it at loopback servers and a copy of a program.
struct UpdateCheckSettings {
    std::string endpoint;
    std::string pubkey;
    std::string target;
    config::UpdaterSettings updater;
    config::SemanticVersion current_version;
    std::filesystem::path executable;  ///< empty: the running program
    host::updater::TransferDeadlines deadlines{};
};

/// The check against the built-in endpoint and key, with the application's updater settings
/// and version from `context`. Runs on a Runtime worker; every failure ends in one warning.
asio::awaitable<void> check_for_updates_on_startup(std::shared_ptr<AppHandle> app,
                                                   const config::ApplicationContext& context);

/// The check aimed as `settings` say.
asio::awaitable<void> check_for_updates_with(std::shared_ptr<AppHandle> app,
                                             UpdateCheckSettings settings);

}  // namespace tolvane::app
