#include "platform/ares_channel.hpp"

#include <fmt/format.h>
#include <netinet/in.h>

#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/hosts_file.hpp"
#include "platform/ip_address.hpp"

namespace tolvane::platform {
namespace {

void on_addrinfo(void* argument, int status, int /*timeouts*/, ares_addrinfo* info) {
    auto& lookup = *static_cast<AddressLookup*>(argument);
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

// "localhost" and the names under it, compared byte for byte: other letter cases are not matched.
bool is_localhost(std::string_view name) {
    return name == "localhost" || name.ends_with(".localhost");
}

// c-ares would open the hosts file itself, with a blocking open that waits for ever on a FIFO;
// it is read here line by line instead, and a file that cannot be read is passed over. An
// address is left to c-ares, which answers it without asking anyone. A localhost name that no
// readable hosts file lists is answered with both loopback addresses and never sent to a name
// server (RFC 6761); c-ares 1.18 itself does that for "localhost" alone.
std::vector<boost::asio::ip::address> hosts_answer(const std::string& name) {
    if (plain_address(name))
        return {};
    auto listed = hosts_file_addresses(hosts_file_path(), name)
                      .value_or(std::vector<boost::asio::ip::address>{});
    if (listed.empty() && is_localhost(name)) {
        listed = {boost::asio::ip::address_v6::loopback(), boost::asio::ip::address_v4::loopback()};
    }
    return listed;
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

}  // namespace

std::expected<AresChannel, std::string> make_ares_channel(const ResolvConf& conf,
                                                          std::uint16_t name_server_port,
                                                          SocketWatch watch) {
    static std::once_flag library_ready;
    std::call_once(library_ready, [] { ares_library_init(ARES_LIB_INIT_ALL); });

    std::vector<char*> domains;
    for (const auto& domain : conf.search)
        domains.push_back(const_cast<char*>(domain.c_str()));
    char lookups[] = "b";  // the hosts file is read before, by start_address_lookup
    ares_options options{};
    options.timeout = static_cast<int>(conf.timeout_secs * 1000);
    options.tries = static_cast<int>(conf.attempts);
    options.ndots = static_cast<int>(conf.ndots);
    options.domains = domains.data();
    options.ndomains = static_cast<int>(domains.size());
    options.lookups = lookups;
    // Every setting given, even the servers (set below) and the sort list we do not use, so
    // c-ares does not read the system's configuration file itself: it would wait on a FIFO there
    // and read a huge one whole.
    options.nservers = 0;
    options.nsort = 0;
    int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_NDOTS | ARES_OPT_DOMAINS |
               ARES_OPT_LOOKUPS | ARES_OPT_SERVERS | ARES_OPT_SORTLIST;
    if (watch.callback) {
        options.sock_state_cb = watch.callback;
        options.sock_state_cb_data = watch.data;
        mask |= ARES_OPT_SOCK_STATE_CB;
    }

    ares_channel raw_channel = nullptr;
    if (const int status = ares_init_options(&raw_channel, &options, mask);
        status != ARES_SUCCESS) {
        return std::unexpected(
            fmt::format("cannot create the resolver: {}", ares_strerror(status)));
    }
    AresChannel channel(raw_channel, ares_destroy);
    auto servers = server_nodes(conf, name_server_port);
    if (const int status = ares_set_servers_ports(channel.get(), servers.data());
        status != ARES_SUCCESS) {
        return std::unexpected(
            fmt::format("cannot set the name servers: {}", ares_strerror(status)));
    }
    return channel;
}

void start_address_lookup(ares_channel channel, const std::string& name, AddressLookup& lookup) {
    if (auto listed = hosts_answer(name); !listed.empty()) {
        lookup.done = true;
        lookup.result = std::move(listed);
        return;
    }
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    ares_getaddrinfo(channel, name.c_str(), nullptr, &hints, on_addrinfo, &lookup);
}

}  // namespace tolvane::platform
