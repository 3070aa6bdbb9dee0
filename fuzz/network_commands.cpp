// The network commands' outputs: `route -n get default`, `ifconfig -l`, `netstat -rn`,
// `airport -I` and `networksetup -listallhardwareports`. Input: the first line is read as the
// interface list, the whole text as each command's output.
#include <algorithm>

#include "collectors/network/macos.hpp"
#include "collectors/vpn/parse.hpp"
#include "fuzz/fuzz_support.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

using namespace tolvane;

namespace {

bool is_trimmed_text_of(const std::string& value, std::string_view text) {
    return !value.empty() && text::trim_white_space(value) == value && text.contains(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As run_command hands it over: invalid UTF-8 replaced, so names match whole characters.
    const std::string output = text::utf8_lossy(fuzz::as_text(data, size));
    const std::string_view text = output;

    if (const auto gateway = collectors::parse_route_gateway(text))
        fuzz::require(is_trimmed_text_of(*gateway, text), "the gateway is trimmed text of a line");

    const std::string_view interface_list = fuzz::cut(text, '\n').first;
    const auto tunnels = collectors::parse_tunnel_interfaces(interface_list);
    fuzz::require(std::ranges::all_of(tunnels, collectors::is_tunnel_name),
                  "only tunnels are listed");

    const auto routes = collectors::select_vpn_routes(text, tunnels);
    fuzz::require(routes.size() <= text::split_lines(text).size(), "each route line at most once");
    for (const std::string& route : routes) {
        fuzz::require(is_trimmed_text_of(route, text), "a route is a trimmed line of the table");
        fuzz::require(
            std::ranges::any_of(tunnels, [&](const auto& name) { return route.contains(name); }),
            "a route names a tunnel");
    }

    const collectors::WifiInfo wifi = collectors::parse_airport_info("en0", text);
    fuzz::require(wifi.interface == "en0", "the Wi-Fi record keeps its interface");
    for (const auto& field : {wifi.ssid, wifi.bssid, wifi.frequency, wifi.security}) {
        fuzz::require(!field || text::trim_white_space(*field) == *field,
                      "a Wi-Fi field is trimmed");
    }

    collectors::hardware_ports_list_wifi_device(text, fuzz::cut(interface_list, ' ').first);
    return 0;
}
