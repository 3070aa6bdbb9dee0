/// Pure readers of the VPN probes' outputs: text in, records out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::collectors {

/// Whether an interface name is a tunnel's: it begins with "utun" or "tun" (case-sensitive).
bool is_tunnel_name(std::string_view name);

/// The tunnel names of an `ifconfig -l` listing, in listing order, duplicates kept.
std::vector<std::string> parse_tunnel_interfaces(std::string_view interface_list);

/// Each line of a route table that contains one of the tunnel names as a substring, trimmed,
/// once, in table order.
std::vector<std::string> select_vpn_routes(std::string_view route_table,
                                           const std::vector<std::string>& tunnel_names);

/// Whether a process name is a Cisco VPN agent's: exactly "vpnagentd", or containing
/// "Cisco AnyConnect" or "Cisco Secure Client".
bool is_anyconnect_process_name(std::string_view name);

}  // namespace tolvane::collectors
