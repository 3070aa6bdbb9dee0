// Opening, last step: the WebSocket handshake.
#include <fmt/format.h>

#include <boost/beast/http/status.hpp>

#include "websocket/connection_steps.hpp"
#include "websocket/connection_stream.hpp"

namespace tolvane::websocket {

asio::awaitable<std::expected<std::string, std::string>> handshake_websocket(Connection& connection,
                                                                             const WsUrl& url) {
    // We send no request headers of our own.
    connection.stream.set_option(
        beast::websocket::stream_base::decorator([](beast::websocket::request_type& request) {
            // Beast runs this on the request it has built, before sending it, so the option has to
            // be set ahead of async_handshake.
            request.erase(beast::http::field::user_agent);
        }));
    beast::websocket::response_type response;
    auto [ws_error] =
        co_await connection.stream.async_handshake(response, url.authority, url.target, try_await);
    // A declined upgrade means the server did answer over HTTP, so `response` is filled in and its
    // status can be reported, for instance "HTTP 403 Forbidden". Other errors may come without a
    // complete response, hence the plain error text below.
    if (ws_error == beast::websocket::error::upgrade_declined) {
        co_return std::unexpected(fmt::format("WebSocket handshake declined: HTTP {} {}",
                                              response.result_int(),
                                              beast::http::obsolete_reason(response.result())));
    }
    if (ws_error) {
        co_return std::unexpected(
            fmt::format("WebSocket handshake failed: {}", ws_error.message()));
    }
    connection.opened();
    // Stays in force for later writes, which go out as text frames rather than binary ones.
    connection.stream.text(true);
    co_return fmt::format("{} {}", response.result_int(),
                          beast::http::obsolete_reason(response.result()));
}

}  // namespace tolvane::websocket
