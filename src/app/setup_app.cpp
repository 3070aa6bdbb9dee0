/*
 * Creates the two start-up coroutines and hands them to the host's run time without waiting, so
 * neither holds up the application's start.
 */
#include "app/orchestrate.hpp"
#include "app/start_up.hpp"
#include "app/update_check.hpp"
#include "host/async_runtime.hpp"

namespace tolvane::app {

std::expected<void, std::string> setup_app(host::Application& app) {
    auto& runtime = host::async_runtime();
    auto update_check = check_for_updates_on_startup(app.handle(), app.context());
    runtime.spawn(std::move(update_check));
    auto run = orchestrate(app.handle());
    runtime.spawn(std::move(run));
    return {};
}

}  // namespace tolvane::app
