/// The support session's endpoint: built from a base URL and a session code, then split into the
/// parts a connection needs.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tolvane::websocket {

/// "{base}/api/ws/client/{code}" with the base's trailing slashes dropped, then "http://" turned
/// into "ws://" and "https://" into "wss://" everywhere in the text.
std::string endpoint_url(std::string_view base_url, std::string_view code);

/// A "wss://" URL taken apart.
struct WsUrl {
    std::string host;       ///< without the brackets of an IPv6 literal
    std::string port;       ///< "443" when the URL names none
    std::string authority;  ///< host and port as written, for the Host header
    std::string target;     ///< path and query, "/" when empty
};

/// Splits a WebSocket URL; only "wss://" is accepted, since the session must run over verified
/// TLS.
std::expected<WsUrl, std::string> parse_ws_url(std::string_view url);

}  // namespace tolvane::websocket
