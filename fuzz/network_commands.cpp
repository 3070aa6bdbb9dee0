// The network commands' outputs: `route -n get default`, `ifconfig -l`, `netstat -rn` and
// `airport -I`, each compared, for ASCII input, with a reading of the input's own lines; the
// `networksetup -listallhardwareports` scan has no such reading and runs for the sanitizers
// only. Input: the first line is read as the interface list, the whole text as each output.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "collectors/network/macos.hpp"
#include "collectors/vpn/parse.hpp"
#include "fuzz/ascii_text.hpp"
#include "fuzz/fuzz_support.hpp"
#include "text/utf8.hpp"

using namespace tolvane;

namespace {

std::optional<std::string> first_gateway(std::string_view output) {
    for (const std::string_view line : fuzz::ascii_lines(output)) {
        const auto trimmed = fuzz::ascii_trim(line);
        if (!trimmed.starts_with("gateway:"))
            continue;
        const auto value = fuzz::ascii_trim(trimmed.substr(8));
        if (!value.empty())
            return std::string(value);
    }
    return std::nullopt;
}

std::vector<std::string> tunnels_of(std::string_view list) {
    std::vector<std::string> tunnels;
    for (const std::string_view name : fuzz::ascii_fields(list)) {
        if (name.substr(0, 3) == "tun" || name.substr(0, 4) == "utun")
            tunnels.emplace_back(name);
    }
    return tunnels;
}

std::vector<std::string> routes_of(std::string_view table, const std::vector<std::string>& tunnels) {
    std::vector<std::string> routes;
    for (const std::string_view line : fuzz::ascii_lines(table)) {
        for (const std::string& tunnel : tunnels) {
            if (line.find(tunnel) != std::string_view::npos) {
                routes.emplace_back(fuzz::ascii_trim(line));
                break;
            }
        }
    }
    return routes;
}

/// The value of the last line starting with `key` (after white space), trimmed.
std::optional<std::string> last_value(std::string_view output, std::string_view key) {
    std::optional<std::string> value;
    for (const std::string_view line : fuzz::ascii_lines(output)) {
        const auto trimmed = fuzz::ascii_trim(line);
        if (trimmed.substr(0, key.size()) == key)
            value = std::string(fuzz::ascii_trim(trimmed.substr(key.size())));
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As run_command hands it over: invalid UTF-8 replaced, so names match whole characters.
    const std::string output = text::utf8_lossy(fuzz::as_text(data, size));
    const std::string_view text = output;
    const std::string_view interface_list = fuzz::cut(text, '\n').first;

    const auto gateway = collectors::parse_route_gateway(text);
    const auto tunnels = collectors::parse_tunnel_interfaces(interface_list);
    const auto routes = collectors::select_vpn_routes(text, tunnels);
    const collectors::WifiInfo wifi = collectors::parse_airport_info("en0", text);
    collectors::hardware_ports_list_wifi_device(text, fuzz::cut(interface_list, ' ').first);
    // Other white space than ASCII's counts too; this reading knows only ASCII's.
    if (!fuzz::is_ascii(text))
        return 0;

    fuzz::require(gateway == first_gateway(text), "the gateway is the first non-empty one");
    fuzz::require(tunnels == tunnels_of(interface_list), "the tunnels are the list's tun names");
    fuzz::require(routes == routes_of(text, tunnels), "the routes are the lines naming a tunnel");

    fuzz::require(wifi.interface == "en0", "the Wi-Fi record keeps its interface");
    // "BSSID:" lines are not "SSID:" lines, and the airport keys are matched in this order.
    const auto ssid = last_value(text, "SSID:");
    fuzz::require(wifi.ssid == ssid && wifi.bssid == last_value(text, "BSSID:") &&
                      wifi.frequency == last_value(text, "channel:") &&
                      wifi.security == last_value(text, "link auth:"),
                  "each Wi-Fi field is its last line's value");
    const auto rate = last_value(text, "lastTxRate:");
    fuzz::require(wifi.bitrate == (rate ? std::optional(*rate + " MBit/s") : std::nullopt),
                  "the bit rate is its line's value in MBit/s");
    return 0;
}
