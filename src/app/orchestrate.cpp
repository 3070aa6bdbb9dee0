/*
 * Drives one diagnostic run: collect on the blocking pool, publish the report, connect with a
 * fresh code, send, then leave a detached task reporting the connection. Report, session and error
 * are written to APP_STATE before their event goes out, so a page that reacts by asking for the
 * state finds them there. The client lives in WS_CLIENT, shared with the status task. A failed
 * collection ends the run before connecting; a failed connection ends it with the report kept
 * locally.
 */
#include "app/orchestrate.hpp"

#include <unistd.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <stdexcept>

#include "app/app_state.hpp"
#include "app/session_code.hpp"
#include "config/build_settings.hpp"
#include "log/log.hpp"
#include "runtime/runtime.hpp"
#include "websocket/ws_client.hpp"

namespace tolvane::app {

namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib";

/// Runs the collection as one job on the blocking pool; the failure's description when it fails.
asio::awaitable<std::expected<collectors::DiagnosticReport, std::string>> collect_on_pool(
    const collectors::SectionTable& sections) {
    auto* runtime = runtime::Runtime::current();
    if (runtime == nullptr)
        throw std::logic_error("orchestrate must run on a Runtime");
    // Borrows the table, so the caller's settings must outlive the job; orchestrate_with awaits
    // it, which keeps them alive.
    auto collect = [&sections] { return collectors::collect_all(false, sections); };
    auto job = runtime->spawn_blocking(std::move(collect));
    try {
        // An exception from the job surfaces at this await and becomes an error value, so the run
        // can store and show it.
        co_return co_await std::move(job);
    } catch (const std::exception& failure) {
        co_return std::unexpected(fmt::format("collection job panicked: {}", failure.what()));
    } catch (...) {
        co_return std::unexpected(std::string("collection job panicked"));
    }
}

asio::awaitable<void> store_error(AppHandle& app, const std::string& message) {
    {
        auto state = co_await APP_STATE.write();
        state->error = message;
    }
    emit_diagnostic_error(app, message);
}

/// Opens the session, sends the report and starts the status task; the run's last phases.
asio::awaitable<void> run_session(std::shared_ptr<AppHandle> app, const RunSettings& settings,
                                  const collectors::DiagnosticReport& report) {
    co_await emit_status(*app, "connecting", "Connecting to support server...");
    const auto code = draw_session_code();
    log::info(LOG_TARGET, "orchestrate: code={}, connecting to {}", code, settings.base_url);

    websocket::WsClient client(code);
    auto connecting = client.connect(settings.base_url);
    if (auto connected = co_await std::move(connecting); !connected) {
        log::warn(LOG_TARGET, "orchestrate: connection failed: {}", connected.error());
        const auto message =
            fmt::format("Connection failed: {}. Diagnostics collected locally.", connected.error());
        co_await store_error(*app, message);
        co_await emit_status(*app, "offline", "Offline -- diagnostics collected locally");
        co_return;
    }
    log::info(LOG_TARGET, "orchestrate: connected");
    {
        auto cell = co_await WS_CLIENT->write();
        // Stored only once connected, so a reader finds either no client or one whose connect
        // succeeded; from here the local client is moved from and must not be used.
        cell->emplace(std::move(client));
    }

    const SessionInfo session{code, true};
    {
        auto state = co_await APP_STATE.write();
        state->session = session;
    }
    app->emit(EVENT_SESSION, serialize_session_payload(session));
    co_await emit_status(*app, "sending", "Sending diagnostics...");
    {
        auto cell = co_await WS_CLIENT->read();
        if (*cell) {
            auto sending = (*cell)->send_diagnostics(report);
            if (auto sent = co_await std::move(sending); !sent) {
                // A failed send is only logged: the run still reaches "ready", and the report
                // stays in APP_STATE.
                log::error(LOG_TARGET, "orchestrate: send failed: {}", sent.error());
            }
        }
    }
    co_await emit_status(*app, "ready", "Ready");

    // This is the last use of app, so it is moved; the interval is passed by value, since the task
    // runs on after the settings are gone.
    auto status_task = connection_status_task(std::move(app), settings.status_interval);
    runtime::Runtime::current()->spawn(std::move(status_task));
}

}  // namespace

asio::awaitable<void> orchestrate(std::shared_ptr<AppHandle> app) {
    RunSettings settings{std::string(config::SUPPORT_SERVER_URL), CONNECTION_STATUS_INTERVAL,
                         collectors::default_section_table()};
    auto run = orchestrate_with(std::move(app), std::move(settings));
    co_await std::move(run);
}

asio::awaitable<void> orchestrate_with(std::shared_ptr<AppHandle> app, RunSettings settings) {
    co_await emit_status(*app, "elevation", "Checking privileges...");
    log::info(LOG_TARGET, "orchestrate: elevated={}", ::geteuid() == 0);
    co_await emit_status(*app, "collecting", "Collecting diagnostics...");

    auto collecting = collect_on_pool(settings.sections);
    auto report = co_await std::move(collecting);
    if (!report) {
        log::error(LOG_TARGET, "orchestrate: task panic: {}", report.error());
        const auto message = fmt::format("Collection task failed: {}", report.error());
        co_await store_error(*app, message);
        co_return;
    }
    log::info(LOG_TARGET, "orchestrate: collection done, privileged={}", report->privileged);
    {
        // Copied before the lock is taken, to hold the lock briefly; the original is still needed
        // for the event and the send.
        auto copy = clone_report(*report);
        auto state = co_await APP_STATE.write();
        state->report = std::move(copy);
    }
    app->emit(EVENT_REPORT, collectors::serialize_report(*report));

    auto session = run_session(std::move(app), settings, *report);
    co_await std::move(session);
}

asio::awaitable<void> connection_status_task(std::shared_ptr<AppHandle> app,
                                             std::chrono::milliseconds interval) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        // The wait restarts after the work of the last round: with 5 s and a status read taking 1
        // s, events are about 6 s apart. The first comes one interval after the start.
        timer.expires_after(interval);
        co_await timer.async_wait(asio::use_awaitable);
        // Declared after the wait, so the lock is dropped at the end of each round and is not held
        // while sleeping.
        auto cell = co_await WS_CLIENT->read();
        if (*cell) {
            auto reading = (*cell)->status();
            const auto status = co_await std::move(reading);
            app->emit(EVENT_CONNECTION_STATUS, serialize_connection_status(status));
        }
    }
}

collectors::DiagnosticReport clone_report(const collectors::DiagnosticReport& report) {
    return report;
}

}  // namespace tolvane::app
