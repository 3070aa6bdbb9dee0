/// Start-up of the desktop application: the configuration built on its own thread, the host's
/// builder with its modules, the command dispatcher and the setup hook.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "assets/embedded_asset_table.hpp"
#include "config/app_config.hpp"
#include "host/application.hpp"
#include "host/invoke.hpp"

namespace tolvane::app {

using ContextConstructor = config::ApplicationContext (*)(const assets::EmbeddedAssetTable&);

/// Stack size of the configuration thread.
inline constexpr std::size_t CONFIGURATION_STACK_SIZE = 8 * 1024 * 1024;

/// Runs `construct` on a thread of its own with an 8 MiB stack and waits for it. Ends the
/// process with status 101 when the thread cannot be started or `construct` fails.
config::ApplicationContext build_context_on_configuration_thread(
    const assets::EmbeddedAssetTable& assets,
    ContextConstructor construct = config::generated_context_entry);

/// The host's builder with the URL opener, the updater, `invoke_handler` and `setup_app`.
host::ApplicationBuilder application_builder();

/// Builds the configuration, then the application from `builder`, and runs it; ends the
/// process when the window is closed, with status 101 when the application cannot run.
[[noreturn]] void run_application_with(host::ApplicationBuilder builder);

/// The library entry: `run_application_with(application_builder())`.
[[noreturn]] void run_application();

/// Starts "get_current_state" and "run_privileged_command" as detached tasks on the host's run
/// time and answers true; answers false for any other name.
bool invoke_handler(host::Invoke call);

/// Starts the update check, then the diagnostic run, as detached tasks on the host's run time;
/// always succeeds.
std::expected<void, std::string> setup_app(host::Application& app);

}  // namespace tolvane::app
