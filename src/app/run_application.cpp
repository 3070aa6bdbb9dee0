/*
 * Assembles the host builder and runs the application to its end. Control never returns to the
 * caller: failures go through panic, and a normal close exits with the status that run() gave.
 */
#include <cstdio>
#include <cstdlib>

#include "app/panic.hpp"
#include "app/start_up.hpp"
#include "host/opener_plugin.hpp"
#include "host/updater_plugin.hpp"
#include "log/log.hpp"

namespace tolvane::app {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib";

}  // namespace

host::ApplicationBuilder application_builder() {
    log::info(LOG_TARGET, "Initialising the GTK application with its WebKitGTK web view");
    host::ApplicationBuilder builder;
    builder.plugin(host::opener_plugin());
    builder.plugin(std::make_unique<host::UpdaterPlugin>());
    builder.invoke_handler(invoke_handler);
    builder.setup(setup_app);
    return builder;
}

void run_application_with(host::ApplicationBuilder builder) {
    auto context = build_context_on_configuration_thread(assets::embedded_assets());
    auto app = std::move(builder).build(std::move(context));
    if (!app)
        panic("error while running the GTK application: " + app.error());
    const auto status = (*app)->run();
    if (!status)
        panic("error while running the GTK application: " + status.error());
    // Tasks of the run may still be working: the process ends here without waiting for them.
    std::fflush(nullptr);
    // _Exit skips static destructors, so globals that running tasks still use are not torn down
    // under them; it need not flush streams, hence the flush just before.
    std::_Exit(*status);
}

void run_application() {
    run_application_with(application_builder());
}

}  // namespace tolvane::app
