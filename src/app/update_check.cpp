/*
 * Runs the start-up update check as one chain: parse the endpoint, configure and build the
 * updater, ask for an update, install it, restart. A step that returns an error logs a warning and
 * ends the chain, so the application goes on without a restart.
 */
#include "app/update_check.hpp"

#include "config/build_settings.hpp"
#include "host/updater/updater.hpp"
#include "log/log.hpp"

namespace tolvane::app {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib";

}  // namespace

asio::awaitable<void> check_for_updates_on_startup(std::shared_ptr<AppHandle> app,
                                                   const config::ApplicationContext& context) {
    // Not a coroutine itself: the context is read now, before the caller may let it go.
    return check_for_updates_with(std::move(app),
                                  {
                                      .endpoint = std::string(config::UPDATE_ENDPOINT),
                                      .pubkey = std::string(config::UPDATER_PUBKEY),
                                      .target = std::string(UPDATER_TARGET),
                                      .updater = context.config.updater(),
                                      .current_version = context.package_info.version,
                                      .executable = {},
                                      .deadlines = {},
                                  });
}

// Taken by value: the coroutine's frame owns the settings across the awaits, after the caller's
// temporary is gone.
asio::awaitable<void> check_for_updates_with(std::shared_ptr<AppHandle> app,
                                             UpdateCheckSettings settings) {
    namespace updater = host::updater;
    log::info(LOG_TARGET, "updater: checking for updates on startup");

    auto endpoint = updater::Url::parse(settings.endpoint);
    if (!endpoint) {
        log::warn(LOG_TARGET, "updater: invalid endpoint ({})", endpoint.error());
        co_return;
    }

    updater::UpdaterBuilder builder(settings.updater, settings.current_version);
    builder.pubkey(settings.pubkey);
    if (auto set = builder.endpoints({*endpoint}); !set) {
        log::warn(LOG_TARGET, "updater: endpoint config failed ({})", set.error());
        co_return;
    }
    builder.target(settings.target).deadlines(settings.deadlines);
    // An empty path leaves the choice of executable to the builder; the start-up check passes it
    // empty.
    if (!settings.executable.empty())
        builder.executable(settings.executable);
    // Kept as a named local, because the check and the download both run on it across suspensions.
    const auto built = builder.build();
    if (!built) {
        log::warn(LOG_TARGET, "updater: build failed ({})", built.error());
        co_return;
    }

    const auto checked = co_await built->check();
    if (!checked) {
        log::warn(LOG_TARGET, "updater: check failed ({})", checked.error());
        co_return;
    }
    // Two layers: the outer value says whether the check worked, the inner one whether it found an
    // update, so having none is logged as information, not as a warning.
    if (!checked->has_value()) {
        log::info(LOG_TARGET, "updater: no update available");
        co_return;
    }
    log::info(LOG_TARGET, "updater: update available, downloading and installing");

    // Named first: g++ 12 destroys temporaries built inside a co_await expression twice.
    updater::ChunkCallback on_chunk = [](std::size_t, std::optional<std::uint64_t>) {};
    // Both callbacks do nothing, so download progress goes unreported here.
    updater::FinishCallback on_finish = [] {};
    auto installing =
        built->download_and_install(**checked, std::move(on_chunk), std::move(on_finish));
    const auto installed = co_await std::move(installing);
    if (!installed) {
        log::warn(LOG_TARGET, "updater: install failed ({})", installed.error());
        co_return;
    }
    // Reached only when the install succeeded, so a failed one does not cause a restart.
    log::info(LOG_TARGET, "updater: update installed, restarting app");
    app->restart();
}

}  // namespace tolvane::app
