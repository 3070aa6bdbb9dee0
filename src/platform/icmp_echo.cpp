/*
 * Sends one ICMP echo request and waits for the matching reply, as a coroutine. The public
 * function moves the work onto its own strand, where a datagram socket is tried before a raw one;
 * the exchange then sends the message and reads packets until one matches, a receive fails or the
 * deadline cancels the wait. Building and recognising messages is kept in plain byte functions
 * that touch no socket. Network failures end as false, without a reason.
 */
#include "platform/icmp_echo.hpp"

#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/generic/datagram_protocol.hpp>
#include <boost/asio/generic/raw_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstring>
#include <memory>

namespace tolvane::platform {
namespace asio = boost::asio;

namespace detail {

// Sums the bytes as big-endian 16-bit words and returns the complement of the folded sum. The
// bytes 08 00 00 00 12 34 00 01 add up to 0x1a35, which gives 0xe5ca.
std::uint16_t internet_checksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::uint32_t high = bytes[i];
        // An odd last byte is the high half of a word padded with zero: a lone 0xab adds 0xab00.
        const std::uint32_t low = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        sum += (high << 8) | low;
    }
    // One fold can carry again, hence the loop: 0x1ffff becomes 0x10000, then 1.
    while (sum > 0xffff)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> build_echo_request(bool ipv6, const EchoRequest& request) {
    std::vector<std::uint8_t> message(8 + request.payload.size(), 0);
    message[0] = ipv6 ? 128 : 8;  // type; code and checksum stay zero for now
    // Both numbers go out high byte first, whatever the host's byte order: 0x1234 becomes 0x12,
    // 0x34. is_echo_reply reads them back the same way.
    message[4] = static_cast<std::uint8_t>(request.identifier >> 8);
    message[5] = static_cast<std::uint8_t>(request.identifier & 0xff);
    message[6] = static_cast<std::uint8_t>(request.sequence >> 8);
    message[7] = static_cast<std::uint8_t>(request.sequence & 0xff);
    std::ranges::copy(request.payload, message.begin() + 8);
    if (!ipv6) {
        // The sum must be taken while bytes 2 and 3 are still zero and after the payload is in
        // place, since it covers the whole message.
        const auto checksum = internet_checksum(message);
        message[2] = static_cast<std::uint8_t>(checksum >> 8);
        message[3] = static_cast<std::uint8_t>(checksum & 0xff);
    }
    return message;
}

bool is_echo_reply(std::span<const std::uint8_t> packet, bool ipv6, bool with_ip_header,
                   const EchoRequest& request) {
    if (with_ip_header) {
        if (packet.empty() || (packet[0] >> 4) != 4)
            return false;
        // The low four bits count 32-bit words: 0x45 means 5 * 4 = 20 bytes, 0x46 means 24 with
        // options. The ICMP message starts only after all of them.
        const std::size_t header_length = (packet[0] & 0x0f) * 4u;
        if (header_length < 20 || packet.size() < header_length)
            return false;
        packet = packet.subspan(header_length);
    }
    // The fixed ICMP header takes 8 bytes; this check keeps the reads below, up to byte 7, inside
    // the packet.
    if (packet.size() < 8)
        return false;
    const auto read16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>((packet[at] << 8) | packet[at + 1]);
    };
    // Replies have type 129 or 0, requests 128 or 8, so our own request seen on loopback fails
    // here although its identifier and sequence number match.
    return packet[0] == (ipv6 ? 129 : 0) && packet[1] == 0 && read16(4) == request.identifier &&
           read16(6) == request.sequence;
}

}  // namespace detail

namespace {

using boost::system::error_code;

// Room for an address of either family; `size` is the length of the structure actually stored, not
// of the storage.
struct SocketAddress {
    sockaddr_storage storage{};
    std::size_t size = 0;
};

SocketAddress socket_address(const asio::ip::address& address, std::uint16_t port) {
    SocketAddress result;
    if (address.is_v4()) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        const auto bytes = address.to_v4().to_bytes();
        std::memcpy(&in.sin_addr, bytes.data(), bytes.size());
        std::memcpy(&result.storage, &in, sizeof in);
        result.size = sizeof in;
    } else {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        const auto bytes = address.to_v6().to_bytes();
        std::memcpy(&in6.sin6_addr, bytes.data(), bytes.size());
        std::memcpy(&result.storage, &in6, sizeof in6);
        result.size = sizeof in6;
    }
    return result;
}

template <typename Endpoint>
Endpoint make_endpoint(const asio::ip::address& address, std::uint16_t port, int protocol) {
    const auto raw = socket_address(address, port);
    return Endpoint(&raw.storage, raw.size, protocol);
}

// Compares family and address only, not the port. The family and length are checked before the
// cast, so the address field is known to be present.
template <typename Endpoint>
bool comes_from(const Endpoint& sender, const asio::ip::address& target) {
    const auto* data = sender.data();
    if (target.is_v4()) {
        if (data->sa_family != AF_INET || sender.size() < sizeof(sockaddr_in))
            return false;
        const auto bytes = target.to_v4().to_bytes();
        return std::memcmp(&reinterpret_cast<const sockaddr_in*>(data)->sin_addr, bytes.data(),
                           bytes.size()) == 0;
    }
    if (data->sa_family != AF_INET6 || sender.size() < sizeof(sockaddr_in6))
        return false;
    const auto bytes = target.to_v6().to_bytes();
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(data)->sin6_addr, bytes.data(),
                       bytes.size()) == 0;
}

// Cancels the socket's pending receive when the time limit runs out. Its handler may still be
// queued after the exchange has ended, so it checks a shared flag before touching the socket.
template <typename Socket>
class Deadline {
  public:
    Deadline(Socket& socket, std::chrono::milliseconds time_limit)
        : timer_(socket.get_executor(), time_limit) {
        timer_.async_wait([state = state_, &socket](error_code error) {
            if (error || state->finished)
                return;
            // Set before the cancel because a receive may already have completed with an unrelated
            // packet. Cancelling then stops nothing, and only this flag keeps the loop from
            // starting another wait.
            state->expired = true;
            socket.cancel();
        });
    }
    ~Deadline() {
        // Cancelling the timer cannot recall a handler already queued without an error; this flag
        // makes that one return early.
        state_->finished = true;
        timer_.cancel();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool expired() const { return state_->expired; }

  private:
    struct State {
        bool expired = false;
        bool finished = false;
    };
    // Shared with the handler, which keeps it alive after this object is gone.
    std::shared_ptr<State> state_ = std::make_shared<State>();
    asio::steady_timer timer_;
};

// Runs on a strand, so the deadline's handler and the receive loop never overlap.
template <typename Socket>
asio::awaitable<bool> exchange(Socket& socket, const asio::ip::address& target,
                               const EchoRequest& request, std::chrono::milliseconds time_limit,
                               bool with_ip_header) {
    using Endpoint = typename Socket::endpoint_type;
    const int protocol = target.is_v6() ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP};
    const auto message = detail::build_echo_request(target.is_v6(), request);
    // Started before the send, so the limit covers sending as well as waiting; an expiry during
    // the send cancels it and the exchange returns false.
    const Deadline deadline(socket, time_limit);

    const auto destination = make_endpoint<Endpoint>(target, 0, protocol);
    const auto [send_error, sent] = co_await socket.async_send_to(
        asio::buffer(message), destination, asio::as_tuple(asio::use_awaitable));
    if (send_error)
        co_return false;

    // A raw socket also sees other ICMP traffic and, on loopback, our own request.
    std::array<std::uint8_t, 4096> buffer;
    while (!deadline.expired()) {
        Endpoint sender;
        const auto [error, size] = co_await socket.async_receive_from(
            asio::buffer(buffer), sender, asio::as_tuple(asio::use_awaitable));
        // The deadline's cancellation arrives here as an error too, so a time-out and a failed
        // receive end alike.
        if (error)
            break;
        if (comes_from(sender, target) &&
            detail::is_echo_reply(std::span(buffer.data(), size), target.is_v6(), with_ip_header,
                                  request)) {
            co_return true;
        }
    }
    co_return false;
}

asio::awaitable<bool> echo_on_strand(asio::ip::address target, EchoRequest request,
                                     std::chrono::milliseconds time_limit) {
    const auto executor = co_await asio::this_coro::executor;
    const int family = target.is_v6() ? AF_INET6 : AF_INET;
    const int protocol = target.is_v6() ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP};

    // The kernel rewrites a datagram socket's identifier to its port unless bound to it.
    error_code error;
    asio::generic::datagram_protocol::socket datagram(executor);
    datagram.open(asio::generic::datagram_protocol(family, protocol), error);
    if (!error) {
        const auto local = make_endpoint<asio::generic::datagram_protocol::endpoint>(
            target.is_v6() ? asio::ip::address(asio::ip::address_v6::any())
                           : asio::ip::address(asio::ip::address_v4::any()),
            request.identifier, protocol);
        // For an ICMP datagram socket the local port is the echo identifier, so binding keeps the
        // value that the reply is matched against. A failed bind, such as for an identifier
        // already in use, also leads to the raw socket below.
        datagram.bind(local, error);
    }
    if (!error)
        co_return co_await exchange(datagram, target, request, time_limit, false);

    asio::generic::raw_protocol::socket raw(executor);
    raw.open(asio::generic::raw_protocol(family, protocol), error);
    if (error)
        co_return false;
    // Only a raw IPv4 socket hands over the IP header; raw IPv6 and datagram sockets start at the
    // ICMP message.
    co_return co_await exchange(raw, target, request, time_limit, !target.is_v6());
}

}  // namespace

asio::awaitable<bool> icmp_echo(asio::ip::address target, EchoRequest request,
                                std::chrono::milliseconds time_limit) {
    // The caller's executor may run on several threads; the strand serialises this echo's handlers
    // without holding up others.
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    // Creating the awaitable runs nothing yet: its body starts on the strand once co_spawn
    // launches it. The arguments are moved into its frame, so they last as long as the exchange.
    auto echo = echo_on_strand(std::move(target), std::move(request), time_limit);
    co_return co_await asio::co_spawn(strand, std::move(echo), asio::use_awaitable);
}

}  // namespace tolvane::platform
