#include "platform/dns_lookup.hpp"

#include <ares.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/ip_address.hpp"

namespace tolvane::platform {
namespace {

using Clock = std::chrono::steady_clock;
using Result = std::expected<std::vector<boost::asio::ip::address>, std::string>;

struct Lookup {
    bool done = false;
    Result result = std::unexpected("lookup not finished");
};

void on_addrinfo(void* argument, int status, int /*timeouts*/, ares_addrinfo* info) {
    auto& lookup = *static_cast<Lookup*>(argument);
    lookup.done = true;
    const std::unique_ptr<ares_addrinfo, decltype(&ares_freeaddrinfo)> owned(info,
                                                                             ares_freeaddrinfo);
    if (status != ARES_SUCCESS) {
        lookup.result = std::unexpected(std::string(ares_strerror(status)));
        return;
    }
    std::vector<boost::asio::ip::address> addresses;
    for (const auto* node = info ? info->nodes : nullptr; node; node = node->ai_next) {
        if (const auto address = ip_address_of(node->ai_addr))
            addresses.push_back(*address);
    }
    if (addresses.empty()) {
        lookup.result = std::unexpected("the answer holds no address");
    } else {
        lookup.result = std::move(addresses);
    }
}

std::vector<ares_addr_port_node> server_nodes(const ResolvConf& conf, std::uint16_t port) {
    std::vector<ares_addr_port_node> nodes(conf.name_servers.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& address = conf.name_servers[i];
        auto& node = nodes[i];
        node.next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
        node.udp_port = port;
        node.tcp_port = port;
        if (address.is_v4()) {
            node.family = AF_INET;
            const auto bytes = address.to_v4().to_bytes();
            std::memcpy(&node.addr.addr4, bytes.data(), bytes.size());
        } else {
            node.family = AF_INET6;
            const auto bytes = address.to_v6().to_bytes();
            std::memcpy(&node.addr.addr6, bytes.data(), bytes.size());
        }
    }
    return nodes;
}

// Our own bound over c-ares, whose retries back off: each name tried gets the configured
// time-out per attempt and name server.
Clock::duration lookup_bound(const ResolvConf& conf) {
    const auto names = conf.search.size() + 1;
    return std::chrono::seconds(conf.timeout_secs) * conf.attempts * conf.name_servers.size() *
           names;
}

// Drives the channel until the lookup's callback has run; the channel never leaves this thread.
void run_until_done(ares_channel channel, Lookup& lookup, Clock::time_point deadline) {
    while (!lookup.done) {
        const auto now = Clock::now();
        if (now >= deadline) {
            ares_cancel(channel);  // runs the callback with ARES_ECANCELLED
            return;
        }
        std::array<ares_socket_t, ARES_GETSOCK_MAXNUM> sockets{};
        const int bits = ares_getsock(channel, sockets.data(), ARES_GETSOCK_MAXNUM);
        std::vector<pollfd> polled;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(bits, i))
                events |= POLLIN;
            if (ARES_GETSOCK_WRITABLE(bits, i))
                events |= POLLOUT;
            if (events != 0)
                polled.push_back({.fd = sockets[i], .events = events, .revents = 0});
        }
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        timeval longest{.tv_sec = static_cast<time_t>(remaining.count() / 1000),
                        .tv_usec = static_cast<suseconds_t>(remaining.count() % 1000 * 1000)};
        timeval wait{};
        ares_timeout(channel, &longest, &wait);
        const int wait_ms = static_cast<int>(wait.tv_sec * 1000 + (wait.tv_usec + 999) / 1000);
        if (poll(polled.data(), polled.size(), wait_ms) < 0 && errno != EINTR) {
            ares_cancel(channel);
            return;
        }
        bool any_ready = false;
        for (const auto& entry : polled) {
            if (entry.revents == 0)
                continue;
            any_ready = true;
            const bool readable = entry.revents & (POLLIN | POLLERR | POLLHUP);
            const bool writable = entry.revents & POLLOUT;
            ares_process_fd(channel, readable ? entry.fd : ARES_SOCKET_BAD,
                            writable ? entry.fd : ARES_SOCKET_BAD);
        }
        if (!any_ready)
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // time-outs
    }
}

}  // namespace

Result lookup_addresses(const ResolvConf& conf, const std::string& name,
                        std::uint16_t name_server_port) {
    static std::once_flag library_ready;
    std::call_once(library_ready, [] { ares_library_init(ARES_LIB_INIT_ALL); });

    std::vector<char*> domains;
    for (const auto& domain : conf.search)
        domains.push_back(const_cast<char*>(domain.c_str()));
    char lookups[] = "fb";  // the hosts file first, then DNS
    ares_options options{};
    options.timeout = static_cast<int>(conf.timeout_secs * 1000);
    options.tries = static_cast<int>(conf.attempts);
    options.ndots = static_cast<int>(conf.ndots);
    options.domains = domains.data();
    options.ndomains = static_cast<int>(domains.size());
    options.lookups = lookups;
    const int mask =
        ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_NDOTS | ARES_OPT_DOMAINS | ARES_OPT_LOOKUPS;

    Lookup lookup;  // outlives the channel, whose destruction may still call back
    ares_channel raw_channel = nullptr;
    if (const int status = ares_init_options(&raw_channel, &options, mask);
        status != ARES_SUCCESS) {
        return std::unexpected(
            fmt::format("cannot create the resolver: {}", ares_strerror(status)));
    }
    const std::unique_ptr<ares_channeldata, decltype(&ares_destroy)> channel(raw_channel,
                                                                             ares_destroy);
    auto servers = server_nodes(conf, name_server_port);
    if (const int status = ares_set_servers_ports(channel.get(), servers.data());
        status != ARES_SUCCESS) {
        return std::unexpected(
            fmt::format("cannot set the name servers: {}", ares_strerror(status)));
    }

    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = ARES_AI_ENVHOSTS;
    const auto deadline = Clock::now() + lookup_bound(conf);
    ares_getaddrinfo(channel.get(), name.c_str(), nullptr, &hints, on_addrinfo, &lookup);
    run_until_done(channel.get(), lookup, deadline);
    return std::move(lookup.result);
}

}  // namespace tolvane::platform
