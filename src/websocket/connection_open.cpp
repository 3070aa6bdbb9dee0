// Opening: the steps in order, within the time limit.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>

#include "websocket/connection_steps.hpp"
#include "websocket/connection_stream.hpp"

namespace tolvane::websocket {
namespace {

/// The steps of opening, on the strand; yields the handshake's response status.
asio::awaitable<std::expected<std::string, std::string>> handshake(Connection& connection,
                                                                   const WsUrl& url,
                                                                   const NameResolution& names) {
    // Each step runs over the layer the one before it set up, so the order is fixed. The first
    // failure ends opening, and its text is passed on unchanged.
    if (auto connected = co_await connect_tcp(connection, url, names); !connected)
        co_return std::unexpected(connected.error());
    if (auto secured = co_await handshake_tls(connection, url); !secured)
        co_return std::unexpected(secured.error());
    co_return co_await handshake_websocket(connection, url);
}

asio::awaitable<std::expected<OpenedConnection, std::string>> open_on_strand(
    std::shared_ptr<Connection> connection, WsUrl url, std::chrono::milliseconds time_limit,
    NameResolution names) {
    std::expected<std::string, std::string> status;
    {
        // One limit spans the three steps: of 20 s, 15 s spent connecting leave 5 s for TLS and
        // the upgrade.
        Watchdog watchdog(connection, time_limit);
        status = co_await handshake(*connection, url, names);
        // An expiry queued just before the last step finished has still closed the socket.
        if (watchdog.expired())
            status = std::unexpected(describe_limit(time_limit));
    }
    if (!status)
        co_return std::unexpected(status.error());
    co_return OpenedConnection{std::move(connection), std::move(*status)};
}

}  // namespace

asio::awaitable<std::expected<OpenedConnection, std::string>> open_connection(
    const WsUrl& url, const WsTimeLimits& limits, const NameResolution& names) {
    // A shared_ptr must own the connection before any step runs, because its stream and timer
    // handlers call shared_from_this(). The connection keeps the send and close limits for itself;
    // the connect limit is passed to the steps below.
    auto connection = std::make_shared<Connection>(co_await asio::this_coro::executor, limits);
    auto strand = connection->strand;
    // The URL and name settings are copied into the steps' frame, so the steps do not depend on
    // the caller's objects.
    auto steps = open_on_strand(std::move(connection), url, limits.connect, names);
    co_return co_await asio::co_spawn(strand, std::move(steps), asio::use_awaitable);
}

}  // namespace tolvane::websocket
