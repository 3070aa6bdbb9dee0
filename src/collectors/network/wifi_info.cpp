/*
 * Reads the current Wi-Fi association by running the airport tool and sorting its "key: value"
 * lines into the record's fields. read_wifi_info does so only if the interface list holds a Wi-Fi
 * device; parse_airport_info leaves fields without a matching line unset.
 */
#include <fmt/format.h>

#include "collectors/command.hpp"
#include "collectors/network/macos.hpp"
#include "text/parse_number.hpp"
#include "text/white_space.hpp"

namespace tolvane::collectors {
namespace {

// An optional sign, then digits only, within the 32-bit range.
std::optional<std::int32_t> parse_signal(std::string_view text) {
    const bool plus = text.starts_with('+');
    if (plus)
        text.remove_prefix(1);
    // With the plus removed, "+-5" would otherwise go on to the parser as "-5"; only one sign is
    // accepted.
    if (plus && text.starts_with('-'))
        return std::nullopt;
    return text::parse_number<std::int32_t>(text);
}

}  // namespace

WifiInfo parse_airport_info(std::string interface, std::string_view output) {
    WifiInfo info{.interface = std::move(interface)};
    for (const auto line : text::split_lines(output)) {
        const auto trimmed = text::trim_white_space(line);
        const auto rest_after = [&](std::string_view prefix) -> std::optional<std::string> {
            if (!trimmed.starts_with(prefix))
                return std::nullopt;
            return std::string(text::trim_white_space(trimmed.substr(prefix.size())));
        };
        // A prefix must match at the start of the trimmed line, so a "BSSID:" line is not taken
        // for "SSID:".
        if (auto rest = rest_after("SSID:")) {
            info.ssid = std::move(rest);
        } else if (auto rest = rest_after("BSSID:")) {
            info.bssid = std::move(rest);
        } else if (auto rest = rest_after("channel:")) {
            info.frequency = std::move(rest);
        } else if (auto rest = rest_after("agrCtlRSSI:")) {
            // Text that is no number leaves the signal absent, while "-52" gives -52.
            info.signal_dbm = parse_signal(*rest);
        } else if (auto rest = rest_after("lastTxRate:")) {
            info.bitrate = fmt::format("{} MBit/s", *rest);
        } else if (auto rest = rest_after("link auth:")) {
            info.security = std::move(rest);
        }
    }
    return info;
}

std::optional<WifiInfo> read_wifi_info(const std::vector<NetworkInterface>& interfaces,
                                       const std::string& airport_path) {
    const auto wifi = std::ranges::find_if(interfaces, &NetworkInterface::is_wifi);
    if (wifi == interfaces.end())
        return std::nullopt;
    const auto output = run_command(airport_path, {"-I"});
    if (!output)
        return std::nullopt;
    // The tool is not told which interface to report on; the name of the first Wi-Fi record only
    // labels the result.
    return parse_airport_info(wifi->name, *output);
}

}  // namespace tolvane::collectors
