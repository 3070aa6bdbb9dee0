// Opening: name lookup, TCP, TLS with the server's name checked, then the WebSocket handshake.
#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/http/status.hpp>
#include <charconv>
#include <vector>

#include "websocket/connection_stream.hpp"

namespace tolvane::websocket {
namespace {

/// The server's addresses: an IP literal as it stands, a name through our own resolver, which
/// the connection can abandon at its time limit (getaddrinfo cannot be interrupted).
asio::awaitable<std::expected<std::vector<tcp::endpoint>, std::string>> look_up(
    Connection& connection, const WsUrl& url, const NameResolution& names) {
    std::uint16_t port = 0;
    const auto* port_end = url.port.data() + url.port.size();
    if (std::from_chars(url.port.data(), port_end, port).ptr != port_end)
        co_return std::unexpected(fmt::format("invalid port {}", url.port));

    beast::error_code not_an_address;
    const auto literal = asio::ip::make_address(url.host, not_an_address);
    if (!not_an_address)
        co_return std::vector<tcp::endpoint>{{literal, port}};

    // Without a usable configuration only the hosts file answers.
    auto conf = platform::read_resolv_conf(names.resolv_conf);
    auto addresses = co_await connection.names.lookup(conf.value_or(platform::ResolvConf{}),
                                                      url.host, names.name_server_port);
    if (!addresses)
        co_return std::unexpected(
            fmt::format("failed to resolve {}: {}", url.host, addresses.error()));
    std::vector<tcp::endpoint> endpoints;
    for (const auto& address : *addresses)
        endpoints.emplace_back(address, port);
    co_return endpoints;
}

/// Server Name Indication and the name check; an IP literal is checked as an address instead.
std::expected<void, std::string> expect_server_name(SSL* ssl, const std::string& host) {
    beast::error_code not_an_address;
    asio::ip::make_address(host, not_an_address);
    const bool ok = not_an_address
                        ? SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 &&
                              SSL_set1_host(ssl, host.c_str()) == 1
                        : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    if (!ok)
        return std::unexpected(fmt::format("cannot set up TLS for host {}", host));
    return {};
}

std::string describe_tls_failure(SSL* ssl, const beast::error_code& error) {
    const long verify_result = SSL_get_verify_result(ssl);
    if (verify_result != X509_V_OK) {
        return fmt::format("TLS handshake failed: certificate verify failed: {}",
                           X509_verify_cert_error_string(verify_result));
    }
    return fmt::format("TLS handshake failed: {}", error.message());
}

/// The steps of opening, on the strand; yields the handshake's response status.
asio::awaitable<std::expected<std::string, std::string>> handshake(Connection& connection,
                                                                   const WsUrl& url,
                                                                   const NameResolution& names) {
    const auto endpoints = co_await look_up(connection, url, names);
    if (!endpoints)
        co_return std::unexpected(endpoints.error());

    auto& socket = beast::get_lowest_layer(connection.stream);
    auto [connect_error, endpoint] = co_await socket.async_connect(*endpoints, try_await);
    if (connect_error) {
        co_return std::unexpected(
            fmt::format("failed to connect to {}: {}", url.authority, connect_error.message()));
    }

    auto& tls = connection.stream.next_layer();
    if (auto named = expect_server_name(tls.native_handle(), url.host); !named) {
        co_return std::unexpected(named.error());
    }
    auto [tls_error] = co_await tls.async_handshake(ssl::stream_base::client, try_await);
    if (tls_error)
        co_return std::unexpected(describe_tls_failure(tls.native_handle(), tls_error));

    // We send no request headers of our own.
    connection.stream.set_option(
        beast::websocket::stream_base::decorator([](beast::websocket::request_type& request) {
            request.erase(beast::http::field::user_agent);
        }));
    beast::websocket::response_type response;
    auto [ws_error] =
        co_await connection.stream.async_handshake(response, url.authority, url.target, try_await);
    if (ws_error == beast::websocket::error::upgrade_declined) {
        co_return std::unexpected(fmt::format("WebSocket handshake declined: HTTP {} {}",
                                              response.result_int(),
                                              beast::http::obsolete_reason(response.result())));
    }
    if (ws_error) {
        co_return std::unexpected(
            fmt::format("WebSocket handshake failed: {}", ws_error.message()));
    }
    co_return fmt::format("{} {}", response.result_int(),
                          beast::http::obsolete_reason(response.result()));
}

asio::awaitable<std::expected<OpenedConnection, std::string>> open_on_strand(
    std::shared_ptr<Connection> connection, WsUrl url, std::chrono::milliseconds time_limit,
    NameResolution names) {
    std::expected<std::string, std::string> status;
    {
        Watchdog watchdog(connection, time_limit);
        status = co_await handshake(*connection, url, names);
        // An expiry queued just before the last step finished has still closed the socket.
        if (watchdog.expired())
            status = std::unexpected(describe_limit(time_limit));
    }
    if (!status)
        co_return std::unexpected(status.error());
    connection->stream.text(true);
    co_return OpenedConnection{std::move(connection), std::move(*status)};
}

}  // namespace

asio::awaitable<std::expected<OpenedConnection, std::string>> open_connection(
    const WsUrl& url, std::chrono::milliseconds time_limit, std::chrono::milliseconds close_limit,
    const NameResolution& names) {
    auto connection = std::make_shared<Connection>(co_await asio::this_coro::executor, close_limit);
    auto strand = connection->strand;
    auto steps = open_on_strand(std::move(connection), url, time_limit, names);
    co_return co_await asio::co_spawn(strand, std::move(steps), asio::use_awaitable);
}

}  // namespace tolvane::websocket
