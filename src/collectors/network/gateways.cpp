/*
 * Asks the route command for the default route of IPv4 or IPv6 and picks the gateway text from its
 * output. A command that gives no output and an output without a gateway both end as nothing.
 */
#include "collectors/command.hpp"
#include "collectors/network/macos.hpp"
#include "text/white_space.hpp"

namespace tolvane::collectors {
namespace {

std::optional<std::string> read_gateway(const std::vector<std::string>& route_args) {
    const auto output = run_command("route", route_args);
    if (!output)
        return std::nullopt;
    return parse_route_gateway(*output);
}

}  // namespace

std::optional<std::string> parse_route_gateway(std::string_view output) {
    constexpr std::string_view prefix = "gateway:";
    for (const auto line : text::split_lines(output)) {
        const auto trimmed = text::trim_white_space(line);
        if (!trimmed.starts_with(prefix))
            continue;
        const auto value = text::trim_white_space(trimmed.substr(prefix.size()));
        // An empty value does not end the search; a later gateway line can still supply one.
        if (!value.empty())
            return std::string(value);
    }
    return std::nullopt;
}

std::optional<std::string> read_default_gateway_v4() {
    // -n keeps the gateway numeric, the form ping_gateway needs to parse it as an address.
    return read_gateway({"-n", "get", "default"});
}

std::optional<std::string> read_default_gateway_v6() {
    return read_gateway({"-n", "get", "-inet6", "default"});
}

}  // namespace tolvane::collectors
