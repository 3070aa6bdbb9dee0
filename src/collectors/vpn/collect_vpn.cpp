/*
 * Fills the VPN section by running the probes in sequence; the plain entry drives the coroutine to
 * its end with the default roots.
 */
#include "collectors/section_runtime.hpp"
#include "collectors/vpn/vpn.hpp"

namespace tolvane::collectors {

VpnInfo collect_vpn() {
    return block_on_section(collect_vpn_async());
}

boost::asio::awaitable<VpnInfo> collect_vpn_async(platform::MachineRoots roots) {
    VpnInfo info;
    info.anyconnect_paths_found = find_anyconnect_paths(roots.file_system);
    info.anyconnect_running = is_anyconnect_running(roots.proc);
    info.anyconnect_version = read_anyconnect_version(roots.file_system);
    info.tun_interfaces = list_tun_interfaces();
    info.vpn_routes = collect_vpn_routes();
    // Derived from the path list, so it must follow the probe that fills it.
    info.anyconnect_installed = !info.anyconnect_paths_found.empty();
    co_return info;
}

}  // namespace tolvane::collectors
