/*
 * Copies the raw address bytes out of an IPv4 or IPv6 socket-address record, reading the record's
 * layout from its family field.
 */
#include "platform/ip_address.hpp"

#include <netinet/in.h>

#include <cstring>

namespace tolvane::platform {

namespace ip = boost::asio::ip;

std::optional<ip::address> ip_address_of(const sockaddr* address) {
    if (address == nullptr)
        return std::nullopt;
    if (address->sa_family == AF_INET) {
        ip::address_v4::bytes_type bytes;
        // Both `sin_addr` and `bytes_type` hold the address in network byte order, so the bytes
        // are copied without a swap.
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr,
                    bytes.size());
        return ip::address_v4(bytes);
    }
    if (address->sa_family == AF_INET6) {
        ip::address_v6::bytes_type bytes;
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr,
                    bytes.size());
        return ip::address_v6(bytes);
    }
    return std::nullopt;
}

}  // namespace tolvane::platform
