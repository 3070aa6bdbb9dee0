/*
 * Answers whether the gateways, name resolution and plain HTTP work, each as a yes or no.
 * check_connectivity awaits ping_gateway, check_dns and check_http one after another. The last two
 * hand their blocking work to on_blocking_pool, while the echo is awaited directly. The overloads
 * without a source or limits fill in the defaults and forward.
 */
#include "collectors/network/connectivity.hpp"

#include "collectors/network/blocking_pool.hpp"
#include "platform/icmp_echo.hpp"

namespace tolvane::collectors {

namespace asio = boost::asio;

asio::awaitable<bool> ping_gateway(std::string address_text, std::chrono::milliseconds time_limit) {
    // A zone suffix (fe80::1%en0) is not a plain address: nothing is sent for it.
    if (address_text.find('%') != std::string::npos)
        co_return false;
    boost::system::error_code error;
    const auto address = asio::ip::make_address(address_text, error);
    // Text that is no numeric address ends here; no name lookup is tried.
    if (error)
        co_return false;
    platform::EchoRequest request{.identifier = ECHO_IDENTIFIER,
                                  .sequence = ECHO_SEQUENCE,
                                  .payload = std::vector<std::uint8_t>(ECHO_PAYLOAD_SIZE, 0)};
    auto echo = platform::icmp_echo(address, std::move(request), time_limit);
    co_return co_await std::move(echo);
}

asio::awaitable<bool> check_dns(std::string domain, DnsSource source) {
    // The c-ares channel lives and dies on one pool thread, bounded by the configuration's
    // time-out and attempts.
    auto lookup = [domain = std::move(domain), source = std::move(source)] {
        // Read anew for each call, so a changed configuration is picked up by the next check.
        const auto conf = platform::read_resolv_conf(source.resolv_conf);
        // A configuration that cannot be read ends the test before the dereference and gives
        // false.
        return conf &&
               platform::lookup_addresses(*conf, domain, source.name_server_port).has_value();
    };
    auto job = on_blocking_pool(std::move(lookup));
    co_return co_await std::move(job);
}

asio::awaitable<bool> check_dns(std::string domain) {
    auto check = check_dns(std::move(domain), DnsSource{});
    co_return co_await std::move(check);
}

asio::awaitable<bool> check_http(std::string url, HttpLimits limits) {
    auto probe = [url = std::move(url), limits] {
        const auto status = http_get_status(url, limits);
        // A failed request has no status, and an empty optional equals neither number, so it gives
        // false.
        return status == 200 || status == 204;
    };
    auto job = on_blocking_pool(std::move(probe));
    co_return co_await std::move(job);
}

asio::awaitable<bool> check_http(std::string url) {
    auto check = check_http(std::move(url), HttpLimits{});
    co_return co_await std::move(check);
}

asio::awaitable<ConnectivityInfo> check_connectivity(
    std::optional<std::string> default_gateway, std::optional<std::string> default_gateway_v6) {
    ConnectivityInfo info{.http_target = HTTP_PROBE_URL, .dns_test_domain = DNS_TEST_DOMAIN};
    // Each check ends before the next starts, so their waits add up: two silent gateways alone can
    // take about 6 seconds at the default 3000 ms each.
    if (default_gateway) {
        auto ping = ping_gateway(*default_gateway);
        info.can_ping_gateway_v4 = co_await std::move(ping);
    }
    if (default_gateway_v6) {
        auto ping = ping_gateway(*default_gateway_v6);
        info.can_ping_gateway_v6 = co_await std::move(ping);
    }
    auto dns = check_dns(DNS_TEST_DOMAIN);
    info.can_resolve_dns = co_await std::move(dns);
    auto http = check_http(HTTP_PROBE_URL);
    info.can_reach_http = co_await std::move(http);
    co_return info;
}

}  // namespace tolvane::collectors
