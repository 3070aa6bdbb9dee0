/// The steps of opening a connection, each in its own source so they compile in parallel. They
/// run on the connection's strand.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>

#include "websocket/connection.hpp"

namespace tolvane::websocket {

/// Looks the host up and connects TCP to the first address that answers.
asio::awaitable<std::expected<void, std::string>> connect_tcp(Connection& connection,
                                                              const WsUrl& url,
                                                              const NameResolution& names);

/// The TLS handshake, with the certificate chain verified and the host name (or IP literal)
/// checked.
asio::awaitable<std::expected<void, std::string>> handshake_tls(Connection& connection,
                                                                const WsUrl& url);

/// The WebSocket handshake; yields the response's status and reason, "101 Switching Protocols".
asio::awaitable<std::expected<std::string, std::string>> handshake_websocket(Connection& connection,
                                                                             const WsUrl& url);

}  // namespace tolvane::websocket
