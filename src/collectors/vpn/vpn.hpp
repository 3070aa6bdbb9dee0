/// The VPN section: Cisco AnyConnect / Secure Client installation, process and version, and the
/// machine's tunnel interfaces with the routes that use them.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/report.hpp"
#include "platform/file_probe.hpp"

namespace tolvane::collectors {

/// The VPN section of this machine; the entry run by the section's collector thread.
VpnInfo collect_vpn();

/// Runs the five probes one after another; never waits, so it completes in its first poll.
boost::asio::awaitable<VpnInfo> collect_vpn_async(platform::MachineRoots roots = {});

/// The installation paths that exist under `root`, in fixed order, then `vpnagentd` from the
/// search path unless that text is already listed.
std::vector<std::string> find_anyconnect_paths(const std::filesystem::path& root = "/");

/// Whether some process under `proc_root` goes by a Cisco VPN agent's name.
bool is_anyconnect_running(const std::filesystem::path& proc_root = "/proc");

/// The first non-blank `--version` output of the installed `vpnagentd` programs, trimmed.
std::optional<std::string> read_anyconnect_version(const std::filesystem::path& root = "/");

/// The tunnel interfaces named by `ifconfig -l`; empty when it fails.
std::vector<std::string> list_tun_interfaces();

/// The lines of `netstat -rn` that mention a tunnel interface; empty when either command fails.
std::vector<std::string> collect_vpn_routes();

}  // namespace tolvane::collectors
