/// The network section's readers: interface list, Wi-Fi test and details, gateways, DNS settings.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/report.hpp"
#include "platform/interface_addresses.hpp"
#include "platform/resolv_conf.hpp"

namespace tolvane::collectors {

inline constexpr const char* AIRPORT_PATH =
    "/System/Library/PrivateFrameworks/Apple80211.framework/Versions/Current/Resources/airport";

/// The machine's interfaces, sorted by name bytes; empty (and a warning) when the list fails.
std::vector<NetworkInterface> list_interfaces();

/// Turns the interface address list into records sorted by name.
std::vector<NetworkInterface> interfaces_from_entries(
    const std::expected<std::vector<platform::InterfaceEntry>, std::string>& entries);

/// Whether `networksetup -listallhardwareports` shows `name` in a Wi-Fi or AirPort port block.
bool is_wifi_device(std::string_view name);

/// The scan of `is_wifi_device` over the command's output.
bool hardware_ports_list_wifi_device(std::string_view output, std::string_view name);

/// The gateway text of `route -n get default`, as printed.
std::optional<std::string> read_default_gateway_v4();

/// The gateway text of `route -n get -inet6 default`, as printed (with any zone suffix).
std::optional<std::string> read_default_gateway_v6();

/// The first non-empty "gateway:" value of `route` output.
std::optional<std::string> parse_route_gateway(std::string_view output);

/// The association of the first Wi-Fi interface, from `airport -I`.
std::optional<WifiInfo> read_wifi_info(const std::vector<NetworkInterface>& interfaces,
                                       const std::string& airport_path = AIRPORT_PATH);

/// The fields of `airport -I` output for `interface`.
WifiInfo parse_airport_info(std::string interface, std::string_view output);

/// The name-server addresses of the resolver configuration; empty when it cannot be read.
std::vector<std::string> read_dns_resolvers(
    const std::filesystem::path& resolv_conf = platform::RESOLV_CONF_PATH);

/// The search list of the resolver configuration without trailing dots; empty when it cannot
/// be read.
std::vector<std::string> read_dns_search_domains(
    const std::filesystem::path& resolv_conf = platform::RESOLV_CONF_PATH);

}  // namespace tolvane::collectors
