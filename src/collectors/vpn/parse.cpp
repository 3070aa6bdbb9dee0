/*
 * Picks tunnel names, route lines and agent names out of text that the probes have already
 * gathered. The names found by parse_tunnel_interfaces are what select_vpn_routes searches for.
 */
#include "collectors/vpn/parse.hpp"

#include <algorithm>

#include "text/white_space.hpp"

namespace tolvane::collectors {

bool is_tunnel_name(std::string_view name) {
    // Both prefixes are needed: "utun3" does not begin with "tun".
    return name.starts_with("utun") || name.starts_with("tun");
}

std::vector<std::string> parse_tunnel_interfaces(std::string_view interface_list) {
    std::vector<std::string> tunnels;
    for (std::string_view name : text::split_white_space(interface_list)) {
        if (is_tunnel_name(name))
            tunnels.emplace_back(name);
    }
    return tunnels;
}

std::vector<std::string> select_vpn_routes(std::string_view route_table,
                                           const std::vector<std::string>& tunnel_names) {
    std::vector<std::string> routes;
    for (std::string_view line : text::split_lines(route_table)) {
        // One answer per line, so a line that names two tunnels is still added once. An empty name
        // list selects no line.
        const bool names_tunnel = std::ranges::any_of(
            tunnel_names, [line](const std::string& name) { return line.contains(name); });
        if (names_tunnel)
            routes.emplace_back(text::trim_white_space(line));
    }
    return routes;
}

bool is_anyconnect_process_name(std::string_view name) {
    return name == "vpnagentd" || name.contains("Cisco AnyConnect") ||
           name.contains("Cisco Secure Client");
}

}  // namespace tolvane::collectors
