/*
 * Looks for the Cisco client and for tunnels by testing fixed paths, scanning process names and
 * running commands, and leaves the reading of names and tables to the parse functions. A command
 * without output gives an empty result, not an error. The root parameters steer only the fixed
 * paths and the process list; the search path, `ifconfig` and `netstat` lookups take no root.
 */
#include <algorithm>
#include <array>

#include "collectors/command.hpp"
#include "collectors/vpn/parse.hpp"
#include "collectors/vpn/vpn.hpp"
#include "platform/process_list.hpp"
#include "platform/search_path.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace tolvane::collectors {
namespace {

// The order here is the order of the reported paths.
constexpr std::array<std::string_view, 4> ANYCONNECT_INSTALL_PATHS = {
    "/opt/cisco/anyconnect",
    "/opt/cisco/secureclient",
    "/Applications/Cisco/Cisco AnyConnect Secure Mobility Client.app",
    "/Applications/Cisco/Cisco Secure Client.app",
};

// When both programs print a version, the earlier entry is the one reported.
constexpr std::array<std::string_view, 2> VPNAGENTD_PATHS = {
    "/opt/cisco/anyconnect/bin/vpnagentd",
    "/opt/cisco/secureclient/bin/vpnagentd",
};

constexpr std::string_view VPNAGENTD = "vpnagentd";

}  // namespace

std::vector<std::string> find_anyconnect_paths(const std::filesystem::path& root) {
    std::vector<std::string> found;
    for (std::string_view path : ANYCONNECT_INSTALL_PATHS) {
        // The path is recorded as written in the table, without `root`, so the reported text does
        // not depend on the root in use.
        if (platform::path_exists(platform::under_root(root, path)))
            found.emplace_back(path);
    }
    if (const auto program = platform::find_program(VPNAGENTD)) {
        std::string program_path = text::utf8_lossy(program->native());
        // Compares whole texts only: "/opt/cisco/anyconnect" and
        // "/opt/cisco/anyconnect/bin/vpnagentd" differ, so both are listed.
        if (std::ranges::find(found, program_path) == found.end())
            found.push_back(std::move(program_path));
    }
    return found;
}

bool is_anyconnect_running(const std::filesystem::path& proc_root) {
    return platform::any_process_name(platform::list_processes(proc_root),
                                      is_anyconnect_process_name);
}

std::optional<std::string> read_anyconnect_version(const std::filesystem::path& root) {
    for (std::string_view path : VPNAGENTD_PATHS) {
        const std::optional<std::string> output =
            run_command(platform::under_root(root, path).native(), {"--version"});
        // No output, like blank output below, moves on to the next path instead of ending the
        // search.
        if (!output)
            continue;
        const std::string_view version = text::trim_white_space(*output);
        if (!version.empty())
            return std::string(version);
    }
    return std::nullopt;
}

std::vector<std::string> list_tun_interfaces() {
    const std::optional<std::string> listing = run_command("ifconfig", {"-l"});
    if (!listing)
        return {};
    return parse_tunnel_interfaces(*listing);
}

std::vector<std::string> collect_vpn_routes() {
    const std::optional<std::string> route_table = run_command("netstat", {"-rn"});
    if (!route_table)
        return {};
    // The interfaces are listed afresh, not taken from the caller, so collect_vpn_async can run
    // `ifconfig` twice and the two lists may differ if a tunnel comes or goes in between.
    const std::vector<std::string> tunnels = list_tun_interfaces();
    if (tunnels.empty())
        return {};
    return select_vpn_routes(*route_table, tunnels);
}

}  // namespace tolvane::collectors
