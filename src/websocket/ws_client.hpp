/// The support-session client: one TLS WebSocket connection opened under a session code, which
/// sends the report once and learns whether a support agent has joined.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <memory>
#include <string>

#include "collectors/report.hpp"
#include "runtime/async_lock.hpp"
#include "websocket/connection.hpp"
#include "websocket/connection_status.hpp"

namespace tolvane::websocket {

/// A flag shared between the client and its read loop.
using SharedFlag = std::shared_ptr<runtime::AsyncRwLock<bool>>;

class WsClient {
  public:
    /// A client for `code`: both flags false, no connection. No I/O.
    explicit WsClient(std::string code, WsTimeLimits limits = {}, NameResolution names = {});

    /// Opens the connection to the endpoint built from `base_url`, then starts the read loop.
    /// Errors begin "WebSocket connection failed: ".
    asio::awaitable<std::expected<void, std::string>> connect(std::string base_url);

    /// Sends the report as the one diagnostics message. Errors: "Not connected", "Send failed:
    /// ...".
    asio::awaitable<std::expected<void, std::string>> send_diagnostics(
        const collectors::DiagnosticReport& report) const;

    /// Both flags read at one moment (`connected` first) and the code.
    asio::awaitable<ConnectionStatus> status() const;

  private:
    /// The write half, guarded for the whole of each send.
    struct Sink {
        runtime::AsyncMutex mutex;
        std::shared_ptr<Connection> write_half;
    };

    std::string code_;
    SharedFlag connected_;
    SharedFlag agent_connected_;
    std::shared_ptr<Sink> sink_;
    WsTimeLimits limits_;
    NameResolution names_;
};

/// Reads everything the server sends until it closes, fails or ends the stream; acts on "status"
/// messages, then clears `connected`.
asio::awaitable<void> ws_read_loop(std::shared_ptr<Connection> read_half, SharedFlag connected,
                                   SharedFlag agent_connected);

}  // namespace tolvane::websocket
