/// The hosts file's answer for a name, read as glibc reads it: one address and its names per
/// line, separated by blanks; the line's text ends at "#" or a NUL byte; names matched without
/// regard to ASCII case; every line that names the name adds its address.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvane::platform {

inline constexpr const char* HOSTS_PATH = "/etc/hosts";

/// The longest hosts-file line read; a longer one is passed over. Far above any real line (a
/// block list's lines are short), and all the memory a lookup holds for the file.
inline constexpr std::size_t HOSTS_LINE_LIMIT = 64 << 10;

/// The IPv4 or IPv6 address that `text` is, read as inet_pton reads it: no network ("192.0.2"),
/// prefix length or zone.
std::optional<boost::asio::ip::address> plain_address(std::string_view text);

/// The hosts file to read: the file named by CARES_HOSTS when that is set, else /etc/hosts.
std::filesystem::path hosts_file_path();

/// The addresses that the hosts file at `path` gives `name` (as the first name of a line or one
/// of its aliases), in the order of its lines, read line by line at any size; a line whose
/// address reads as neither IPv6 nor IPv4 gives none. Nothing when the file cannot be read to
/// its end (see read_file_lines: a FIFO or a device is not waited on).
std::optional<std::vector<boost::asio::ip::address>> hosts_file_addresses(
    const std::filesystem::path& path, std::string_view name,
    std::size_t line_limit = HOSTS_LINE_LIMIT);

}  // namespace tolvane::platform
