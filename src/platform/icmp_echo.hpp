/// ICMP echo client for IPv4 and IPv6: one request, one awaited reply.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace tolvane::platform {

struct EchoRequest {
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    std::vector<std::uint8_t> payload;
};

/// Sends one echo request to `target` from a datagram ICMP socket, or a raw one when the
/// datagram kind cannot be opened, and waits up to `time_limit` for the reply with the same
/// identifier and sequence number from `target`. True only for such a reply in time.
boost::asio::awaitable<bool> icmp_echo(boost::asio::ip::address target, EchoRequest request,
                                       std::chrono::milliseconds time_limit);

namespace detail {

/// The RFC 1071 one's-complement sum used by ICMP.
std::uint16_t internet_checksum(std::span<const std::uint8_t> bytes);

/// The request's ICMP message; the IPv6 checksum is left to the kernel (it needs the
/// pseudo-header's source address, which the kernel picks).
std::vector<std::uint8_t> build_echo_request(bool ipv6, const EchoRequest& request);

/// Whether a received packet is the echo reply to `request`; `with_ip_header` for raw IPv4
/// sockets, which deliver the IP header in front of the ICMP message.
bool is_echo_reply(std::span<const std::uint8_t> packet, bool ipv6, bool with_ip_header,
                   const EchoRequest& request);

}  // namespace detail
}  // namespace tolvane::platform
