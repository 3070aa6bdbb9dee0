/*
 * Fills the network section step by step, where later steps use earlier results: the Wi-Fi reader
 * searches the interface list, and the connectivity checks take the two gateways. The synchronous
 * entry point blocks on the coroutine.
 */
#include "collectors/network/connectivity.hpp"
#include "collectors/network/macos.hpp"
#include "collectors/network/network.hpp"
#include "collectors/section_runtime.hpp"

namespace tolvane::collectors {

boost::asio::awaitable<NetworkInfo> collect_network_async() {
    NetworkInfo info;
    info.interfaces = list_interfaces();
    info.default_gateway = read_default_gateway_v4();
    info.default_gateway_v6 = read_default_gateway_v6();
    info.wifi = read_wifi_info(info.interfaces);
    info.dns_resolvers = read_dns_resolvers();
    info.dns_search_domains = read_dns_search_domains();
    // The gateways go in as copies, since info is returned with them still set.
    auto checks = check_connectivity(info.default_gateway, info.default_gateway_v6);
    info.connectivity = co_await std::move(checks);
    co_return info;
}

NetworkInfo collect_network() {
    return block_on_section(collect_network_async());
}

}  // namespace tolvane::collectors
