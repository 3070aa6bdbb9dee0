/// The hosts file's answer for a name, read as the resolver library reads it: one address and
/// its names per line, "#" to the line's end a comment, names matched without regard to case.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvane::platform {

inline constexpr const char* HOSTS_PATH = "/etc/hosts";

/// The IPv4 or IPv6 address that `text` is, read as inet_pton reads it: no network ("192.0.2"),
/// prefix length or zone.
std::optional<boost::asio::ip::address> plain_address(std::string_view text);

/// The hosts file to read: the file named by CARES_HOSTS when that is set, else /etc/hosts.
std::filesystem::path hosts_file_path();

/// The addresses that the hosts-file `text` gives `name` (as the first name of a line or one of
/// its aliases), in the order of its lines; a line whose address reads as neither IPv4 nor IPv6
/// gives none.
std::vector<boost::asio::ip::address> hosts_addresses(std::string_view text, std::string_view name);

}  // namespace tolvane::platform
