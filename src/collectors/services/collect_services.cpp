/*
 * Runs launchctl and hands its text to the parser; a failed run yields zero counts and empty
 * lists, so the log warning is what tells it from an empty listing.
 */
#include "collectors/command.hpp"
#include "collectors/services/services.hpp"
#include "log/log.hpp"

namespace tolvane::collectors {

ServicesInfo collect_services() {
    const auto output = run_command("launchctl", {"list"});
    if (!output) {
        log::warn("tolvane_diagnostic_lib::collectors::services::macos",
                  "services/macos: failed to run launchctl list");
        return {};
    }
    return parse_launchctl_list(*output);
}

}  // namespace tolvane::collectors
