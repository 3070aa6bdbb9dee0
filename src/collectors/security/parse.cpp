/*
 * Turns launchctl's text into a job state by looking for a line with a live process id.
 */
#include "collectors/security/parse.hpp"

#include "text/white_space.hpp"

namespace tolvane::collectors {
namespace {

constexpr std::string_view PID_KEY = "\"PID\" = ";

/// Whether a property-list line holds the job's process id, and it is not 0.
bool names_live_process(std::string_view line) {
    // Property-list entries are indented, so the prefix test would miss them without this trim.
    line = text::trim_white_space(line);
    if (!line.starts_with(PID_KEY))
        return false;
    std::string_view value = text::trim_white_space(line.substr(PID_KEY.size()));
    // The entry's closing semicolon has to go before the comparison: "0;" would otherwise differ
    // from "0" and pass as live.
    while (value.ends_with(';'))
        value.remove_suffix(1);
    return value != "0";
}

}  // namespace

std::optional<std::string> parse_launchd_service_state(std::string_view listing) {
    // Checked first, because an error text has no PID line and would fall through to "loaded".
    if (listing.contains("Could not find service"))
        return std::nullopt;
    for (std::string_view line : text::split_lines(listing)) {
        if (names_live_process(line))
            return "active";
    }
    return "loaded";
}

}  // namespace tolvane::collectors
