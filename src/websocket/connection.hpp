/// One TLS WebSocket connection to the support server. Boost.Beast stays inside connection.cpp,
/// since its headers are slow to compile.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "websocket/endpoint.hpp"

namespace tolvane::websocket {

namespace asio = boost::asio;

class Connection;

/// The code and reason of a close message.
struct CloseFrame {
    std::uint16_t code = 0;
    std::string reason;
};

/// What one read of the connection yields.
struct TextMessage {
    std::string text;
};
struct CloseMessage {
    std::optional<CloseFrame> frame;  ///< none when the close message carried no payload
};
struct ReadFailure {
    std::string description;
};
struct EndOfStream {};
struct BinaryMessage {};
using Incoming = std::variant<TextMessage, CloseMessage, ReadFailure, EndOfStream, BinaryMessage>;

struct OpenedConnection {
    /// Both halves at once: one send and one read may be in progress at the same time.
    std::shared_ptr<Connection> connection;
    /// The handshake response's status number and reason phrase, "101 Switching Protocols".
    std::string response_status;
};

/// Resolves the host, connects, verifies the server's certificate chain against the system's
/// trust store (SSL_CERT_FILE and SSL_CERT_DIR honoured) and its name, then does the WebSocket
/// handshake, all within `time_limit`. The error text describes the failing step.
asio::awaitable<std::expected<OpenedConnection, std::string>> open_connection(
    const WsUrl& url, std::chrono::milliseconds time_limit);

/// Sends `text` as one text message and waits until it is written out. When `time_limit` passes
/// first the connection is closed, so the read side ends too.
asio::awaitable<std::expected<void, std::string>> send_text(std::shared_ptr<Connection> connection,
                                                            std::string text,
                                                            std::chrono::milliseconds time_limit);

/// Waits for the next message, however long it takes. Pings are answered meanwhile; `on_ping`
/// is called for each.
asio::awaitable<Incoming> read_next(std::shared_ptr<Connection> connection,
                                    std::function<void()> on_ping);

}  // namespace tolvane::websocket
