// Opening, first step: the server's addresses, then TCP.
#include <fmt/format.h>

#include <boost/asio/connect.hpp>
#include <charconv>
#include <vector>

#include "websocket/connection_steps.hpp"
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

}  // namespace

asio::awaitable<std::expected<void, std::string>> connect_tcp(Connection& connection,
                                                              const WsUrl& url,
                                                              const NameResolution& names) {
    const auto endpoints = co_await look_up(connection, url, names);
    if (!endpoints)
        co_return std::unexpected(endpoints.error());
    auto [connect_error, endpoint] =
        co_await asio::async_connect(connection.socket(), *endpoints, try_await);
    if (connect_error) {
        co_return std::unexpected(
            fmt::format("failed to connect to {}: {}", url.authority, connect_error.message()));
    }
    connection.size_send_buffer();
    co_return std::expected<void, std::string>{};
}

}  // namespace tolvane::websocket
