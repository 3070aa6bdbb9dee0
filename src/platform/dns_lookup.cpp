/*
 * Blocks the calling thread on one name lookup by driving a c-ares channel with poll. The entry
 * point opens the channel, fixes a deadline and starts the query; the loop then feeds socket
 * events and elapsed time back into c-ares until the lookup is done or cancelled. The shared
 * AddressLookup carries the outcome back, so its result is taken only after the loop has ended.
 */
#include "platform/dns_lookup.hpp"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/ares_channel.hpp"

namespace tolvane::platform {
namespace {

using Clock = std::chrono::steady_clock;
using Result = AddressesResult;

// Our own bound over c-ares, whose retries back off: each name tried gets the configured
// time-out per attempt and name server.
Clock::duration lookup_bound(const ResolvConf& conf) {
    // The extra one is the name tried without a search domain: 5 seconds, 2 attempts, 3 servers
    // and 1 search domain give 5 * 2 * 3 * 2 = 60 seconds.
    const auto names = conf.search.size() + 1;
    return std::chrono::seconds(conf.timeout_secs) * conf.attempts * conf.name_servers.size() *
           names;
}

// Drives the channel until the lookup's callback has run; the channel never leaves this thread.
void run_until_done(ares_channel channel, AddressLookup& lookup, Clock::time_point deadline) {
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
        // Rounded up, since a remainder under a millisecond cut to 0 would make the loop spin
        // until the deadline.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        timeval longest{.tv_sec = static_cast<time_t>(remaining.count() / 1000),
                        .tv_usec = static_cast<suseconds_t>(remaining.count() % 1000 * 1000)};
        timeval wait{};
        // Takes the shorter of c-ares' next retry time and the time left, so neither is slept
        // through.
        ares_timeout(channel, &longest, &wait);
        const int wait_ms = static_cast<int>(wait.tv_sec * 1000 + (wait.tv_usec + 999) / 1000);
        // An interrupted poll leaves revents at 0, so the pass only handles time-outs and the loop
        // checks the deadline again.
        if (poll(polled.data(), polled.size(), wait_ms) < 0 && errno != EINTR) {
            ares_cancel(channel);
            return;
        }
        bool any_ready = false;
        for (const auto& entry : polled) {
            if (entry.revents == 0)
                continue;
            any_ready = true;
            // An error or hang-up counts as readable so that c-ares reads the socket and meets the
            // failure itself.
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
    AddressLookup lookup;  // outlives the channel, whose destruction may still call back
    auto channel = make_ares_channel(conf, name_server_port);
    if (!channel)
        return std::unexpected(channel.error());
    const auto deadline = Clock::now() + lookup_bound(conf);
    start_address_lookup(channel->get(), name, lookup);
    run_until_done(channel->get(), lookup, deadline);
    return std::move(lookup.result);
}

}  // namespace tolvane::platform
