/// The operating system's interface address list (getifaddrs), one entry per interface name.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::platform {

struct InterfaceAddress {
    boost::asio::ip::address address;  // without a scope, whatever the family
    std::optional<boost::asio::ip::address> netmask;
};

struct InterfaceEntry {
    std::string name;
    /// Six lower-case hex bytes joined by ":"; all zeros when the link record carries none.
    std::optional<std::string> hardware_address;
    /// In the order getifaddrs reported them.
    std::vector<InterfaceAddress> addresses;
};

/// Link-level, IPv4 and IPv6 records grouped by name (in order of first appearance);
/// fails when getifaddrs fails or a name is not UTF-8.
std::expected<std::vector<InterfaceEntry>, std::string> list_interface_addresses();

}  // namespace tolvane::platform
