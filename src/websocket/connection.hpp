/// One TLS WebSocket connection to the support server. Boost.Beast stays inside the connection_*
/// sources, since its headers are slow to compile.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/dns_lookup.hpp"
#include "platform/resolv_conf.hpp"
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

/// How long opening the connection (resolution, TCP, TLS, WebSocket handshake) may take.
inline constexpr std::chrono::seconds CONNECT_TIME_LIMIT{20};
/// How long the peer may leave any one write of ours untaken: each write of a send, and the pongs
/// Beast answers pings with. A send is bounded by its progress, not its size, so a slow link
/// carries a report of any size while a peer that stops reading is cut.
inline constexpr std::chrono::seconds SEND_TIME_LIMIT{30};
/// How long the closing handshake and the TLS shutdown may go on after a close message or a
/// protocol error; the socket is closed then.
inline constexpr std::chrono::seconds CLOSE_TIME_LIMIT{5};

/// The connection's bounds; tests shorten them.
struct WsTimeLimits {
    std::chrono::milliseconds connect = CONNECT_TIME_LIMIT;
    std::chrono::milliseconds send = SEND_TIME_LIMIT;
    std::chrono::milliseconds close = CLOSE_TIME_LIMIT;
    /// The socket's send buffer in bytes; 0 leaves it to the system, which grows it to megabytes
    /// on a fast link. Tests make it small, so that a peer that stops reading holds a write up
    /// at once.
    int send_buffer = 0;
};

/// Where host names are looked up: the hosts file first (CARES_HOSTS when set), then the name
/// servers of a resolver configuration. Tests aim it at their own files and name server.
struct NameResolution {
    std::filesystem::path resolv_conf = platform::RESOLV_CONF_PATH;
    std::uint16_t name_server_port = platform::DNS_PORT;
};

/// Looks the host up, connects, verifies the server's certificate chain against the system's
/// trust store (SSL_CERT_FILE and SSL_CERT_DIR honoured) and its name, then does the WebSocket
/// handshake, all within the connect limit. The error text describes the failing step. Once
/// open, the connection is closed when the peer leaves a write of ours (a pong too) untaken for
/// the send limit, and it ends within the close limit after a close message or a protocol error,
/// even while a send is held up or the peer still takes some of it.
asio::awaitable<std::expected<OpenedConnection, std::string>> open_connection(
    const WsUrl& url, const WsTimeLimits& limits, const NameResolution& names);

/// Sends `text` as one text message and waits until it is written out, however long that takes
/// while the peer keeps taking it. When the peer leaves one of its writes untaken for the send
/// limit, the connection is closed, so the read side ends too.
asio::awaitable<std::expected<void, std::string>> send_text(std::shared_ptr<Connection> connection,
                                                            std::string text);

/// Waits for the next message, however long it takes. Pings are answered meanwhile; `on_ping`
/// is called for each. A close message is yielded as soon as it is read, and a protocol error
/// (a bad frame, text that is not UTF-8) is a ReadFailure.
asio::awaitable<Incoming> read_next(std::shared_ptr<Connection> connection,
                                    std::function<void()> on_ping);

}  // namespace tolvane::websocket
