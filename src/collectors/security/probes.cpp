/*
 * Supplies the two liveness checks shared by the agent probes: launchd's view of a job and a
 * search of process names.
 */
#include "collectors/command.hpp"
#include "collectors/security/parse.hpp"
#include "collectors/security/security.hpp"
#include "platform/process_list.hpp"

namespace tolvane::collectors {

std::optional<std::string> launchd_service_state(const std::string& label) {
    const std::optional<std::string> listing = run_command("launchctl", {"list", label});
    if (!listing)
        return std::nullopt;
    return parse_launchd_service_state(*listing);
}

bool process_running(std::string_view text, const std::filesystem::path& proc_root) {
    // The match is a case-sensitive substring, so "ninjarmm" finds "ninjarmm-agent" but not
    // "NinjaRMMAgent".
    return platform::any_process_name(
        platform::list_processes(proc_root),
        [text](std::string_view name) { return name.contains(text); });
}

}  // namespace tolvane::collectors
