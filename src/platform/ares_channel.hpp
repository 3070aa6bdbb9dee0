/// A c-ares channel built from our resolver configuration, and one address lookup on it; shared
/// by the blocking and the Asio-driven lookups.
#pragma once

#include <ares.h>

#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/resolv_conf.hpp"

namespace tolvane::platform {

using AresChannel = std::unique_ptr<ares_channeldata, decltype(&ares_destroy)>;
using AddressesResult = std::expected<std::vector<boost::asio::ip::address>, std::string>;

/// Tells the owner of a channel which sockets c-ares wants watched; (fd, 0, 0) comes before c-ares
/// closes the socket.
struct SocketWatch {
    ares_sock_state_cb callback = nullptr;
    void* data = nullptr;
};

/// A channel that asks `conf`'s name servers on `name_server_port` with `conf`'s time-out,
/// attempts, ndots and search list; it reads no file of its own.
std::expected<AresChannel, std::string> make_ares_channel(const ResolvConf& conf,
                                                          std::uint16_t name_server_port,
                                                          SocketWatch watch = {});

/// One lookup's outcome; `done` once c-ares has called back, also when it was cancelled or its
/// channel destroyed.
struct AddressLookup {
    bool done = false;
    AddressesResult result = std::unexpected("lookup not finished");
};

/// Starts looking up the IPv4 and IPv6 addresses of `name`; an answer without addresses fails.
/// The hosts file (/etc/hosts, or the file named by CARES_HOSTS when that is set) answers first,
/// done at once when it names `name`; one that is no regular file or cannot be read is passed
/// over. `lookup` must outlive the channel.
void start_address_lookup(ares_channel channel, const std::string& name, AddressLookup& lookup);

}  // namespace tolvane::platform
