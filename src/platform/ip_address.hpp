/// IP addresses out of the socket-address records that system and resolver calls hand back.
#pragma once

#include <sys/socket.h>

#include <boost/asio/ip/address.hpp>
#include <optional>

namespace tolvane::platform {

/// The IPv4 or IPv6 address of `address`, without a scope; nothing for a null pointer or
/// another family.
std::optional<boost::asio::ip::address> ip_address_of(const sockaddr* address);

}  // namespace tolvane::platform
