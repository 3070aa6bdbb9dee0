/// Reachability checks of the network section: gateway echo, DNS lookup, plain-HTTP probe.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "collectors/network/http_probe.hpp"
#include "collectors/report.hpp"
#include "platform/dns_lookup.hpp"
#include "platform/resolv_conf.hpp"

namespace tolvane::collectors {

/// Answers 204 with an empty body over plain HTTP.
inline constexpr const char* HTTP_PROBE_URL = "http://connectivitycheck.gstatic.com/generate_204";
/// Reserved by IANA for examples; carries A and AAAA records.
inline constexpr const char* DNS_TEST_DOMAIN = "example.com";

inline constexpr std::uint16_t ECHO_IDENTIFIER = 0x1337;
inline constexpr std::uint16_t ECHO_SEQUENCE = 0;
inline constexpr std::size_t ECHO_PAYLOAD_SIZE = 8;
inline constexpr std::chrono::milliseconds ECHO_TIME_LIMIT{3000};

/// Where `check_dns` takes its resolver configuration from.
struct DnsSource {
    std::filesystem::path resolv_conf = platform::RESOLV_CONF_PATH;
    std::uint16_t name_server_port = platform::DNS_PORT;
};

/// Runs the four checks in order; `can_ping_gateway_v6` stays absent without an IPv6 gateway.
boost::asio::awaitable<ConnectivityInfo> check_connectivity(
    std::optional<std::string> default_gateway, std::optional<std::string> default_gateway_v6);

/// True when a plain IPv4 or IPv6 address (no zone) answers one echo request within the limit.
boost::asio::awaitable<bool> ping_gateway(std::string address_text,
                                          std::chrono::milliseconds time_limit = ECHO_TIME_LIMIT);

/// True when the resolver built from the configuration finds at least one address for `domain`.
boost::asio::awaitable<bool> check_dns(std::string domain, DnsSource source);
boost::asio::awaitable<bool> check_dns(std::string domain);

/// True when a GET of `url` ends, after redirects, with status 200 or 204.
boost::asio::awaitable<bool> check_http(std::string url, HttpLimits limits);
boost::asio::awaitable<bool> check_http(std::string url);

}  // namespace tolvane::collectors
