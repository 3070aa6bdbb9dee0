/// Our reader of the system resolver configuration (resolv.conf): name servers, search list,
/// options.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::platform {

inline constexpr const char* RESOLV_CONF_PATH = "/etc/resolv.conf";
/// Far above any real configuration: a larger file reads as unreadable.
inline constexpr std::size_t RESOLV_CONF_LIMIT = std::size_t{1} << 20;

/// What a resolver takes from the configuration.
struct ResolvConf {
    /// One per "nameserver" line, in file order (a link-local zone is dropped).
    std::vector<boost::asio::ip::address> name_servers;
    /// From the last "search" or "domain" line, as written (trailing dots kept).
    std::vector<std::string> search;
    unsigned ndots = 1;
    unsigned timeout_secs = 5;
    unsigned attempts = 2;
};

/// Parses resolv.conf text; fails on a malformed line or when no name server is named.
std::expected<ResolvConf, std::string> parse_resolv_conf(std::string_view text);

/// Reads and parses the file; fails also when it cannot be read, holds more than
/// RESOLV_CONF_LIMIT bytes or is not UTF-8.
std::expected<ResolvConf, std::string> read_resolv_conf(
    const std::filesystem::path& path = RESOLV_CONF_PATH);

}  // namespace tolvane::platform
