/*
 * Opens the support session's connection, sends the report over it and answers status queries.
 * Connecting stores the connection for sending, raises the connected flag, then hands the same
 * connection and both flags to a detached read loop, which changes the flags from then on. Sending
 * therefore depends on an earlier successful connect, while status can be asked at any time.
 */
#include "websocket/ws_client.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "log/log.hpp"
#include "websocket/endpoint.hpp"
#include "websocket/ws_message.hpp"

namespace tolvane::websocket {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib::websocket";

}  // namespace

// The flags live behind shared pointers because the detached read loop holds them too and may
// outlast the client.
WsClient::WsClient(std::string code, WsTimeLimits limits, NameResolution names)
    : code_(std::move(code)),
      connected_(std::make_shared<runtime::AsyncRwLock<bool>>(false)),
      agent_connected_(std::make_shared<runtime::AsyncRwLock<bool>>(false)),
      sink_(std::make_shared<Sink>()),
      limits_(limits),
      names_(std::move(names)) {}

asio::awaitable<std::expected<void, std::string>> WsClient::connect(std::string base_url) {
    const auto url = endpoint_url(base_url, code_);
    log::info(LOG_TARGET, "ws: connecting to {}", url);

    std::expected<OpenedConnection, std::string> opened;
    if (auto parts = parse_ws_url(url); parts) {
        opened = co_await open_connection(*parts, limits_, names_);
    } else {
        // A refused URL takes the same path as a failed connection, so both get the log entry and
        // the common error prefix below.
        opened = std::unexpected(parts.error());
    }
    if (!opened) {
        log::error(LOG_TARGET, "ws: connection failed: {}", opened.error());
        co_return std::unexpected(fmt::format("WebSocket connection failed: {}", opened.error()));
    }
    log::info(LOG_TARGET, "ws: connected, response status={}", opened->response_status);

    {
        auto sink = co_await sink_->mutex.lock();
        // Copies the pointer; the read loop takes the original by move further down, so this has
        // to happen first.
        sink_->write_half = opened->connection;
    }
    {
        // Raised before the read loop is spawned. The loop clears the flag when it ends, and
        // setting it afterwards could mark a finished connection as open.
        auto connected = co_await connected_->write();
        *connected = true;
    }
    auto read_loop = ws_read_loop(std::move(opened->connection), connected_, agent_connected_);
    auto executor = co_await asio::this_coro::executor;
    asio::co_spawn(executor, std::move(read_loop), asio::detached);
    co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<void, std::string>> WsClient::send_diagnostics(
    const collectors::DiagnosticReport& report) const {
    auto text = write_diagnostics_message(report);
    log::info(LOG_TARGET, "ws: sending diagnostics ({} bytes)", text.size());

    // Held until the function returns, across the awaited send, so a second caller waits instead
    // of starting an overlapping write. The report is turned into text before this, outside the
    // lock.
    auto sink = co_await sink_->mutex.lock();
    if (!sink_->write_half) {
        log::error(LOG_TARGET, "ws: not connected, cannot send");
        co_return std::unexpected(std::string("Not connected"));
    }
    auto sending = send_text(sink_->write_half, std::move(text));
    auto sent = co_await std::move(sending);
    if (!sent) {
        log::error(LOG_TARGET, "ws: send failed: {}", sent.error());
        co_return std::unexpected(fmt::format("Send failed: {}", sent.error()));
    }
    log::info(LOG_TARGET, "ws: diagnostics sent");
    co_return std::expected<void, std::string>{};
}

asio::awaitable<ConnectionStatus> WsClient::status() const {
    // This guard stays alive while the second flag is awaited, so `connected` cannot change in
    // between. Holding two locks is no deadlock risk here, since the writers take one flag at a
    // time.
    auto connected = co_await connected_->read();
    ConnectionStatus status{.connected = *connected, .code = code_};
    auto agent_connected = co_await agent_connected_->read();
    status.agent_connected = *agent_connected;
    co_return status;
}

}  // namespace tolvane::websocket
