/// A stub resolver (c-ares) built from our resolver configuration, answering from the hosts
/// file first and then from the configured name servers.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/resolv_conf.hpp"

namespace tolvane::platform {

inline constexpr std::uint16_t DNS_PORT = 53;

/// Looks up the IPv4 and IPv6 addresses of `name`, blocking the calling thread. Bounded by the
/// configuration's time-out and attempts per name server and name tried. Fails on any resolver
/// error, including an answer without addresses. The hosts file is /etc/hosts, or the file
/// named by CARES_HOSTS when that is set.
std::expected<std::vector<boost::asio::ip::address>, std::string> lookup_addresses(
    const ResolvConf& conf, const std::string& name, std::uint16_t name_server_port = DNS_PORT);

}  // namespace tolvane::platform
