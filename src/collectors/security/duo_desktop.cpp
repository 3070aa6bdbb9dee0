/*
 * Reports Duo Desktop from three sources: install paths on disk, the launchd job state and the
 * process list. The job state is read before the running flag, which depends on it.
 */
#include <array>

#include "collectors/security/security.hpp"

namespace tolvane::collectors {
namespace {

constexpr std::array<std::string_view, 2> DUO_DESKTOP_INSTALL_PATHS = {
    "/Applications/Duo Desktop.app",
    "/Library/Application Support/Duo/Duo Desktop",
};

/// The current job label first; the older label only when the current one yields nothing.
std::optional<std::string> duo_desktop_service_state() {
    // A "loaded" answer also ends the search, even if the older label's job is active.
    if (auto state = launchd_service_state("com.duo.desktop"))
        return state;
    return launchd_service_state("com.duosecurity.desktop");
}

}  // namespace

AgentStatus probe_duo_desktop(const platform::MachineRoots& roots) {
    AgentStatus status;
    status.name = "Duo Desktop";
    status.installed =
        platform::any_path_exists_under(roots.file_system, DUO_DESKTOP_INSTALL_PATHS);
    status.service_state = duo_desktop_service_state();
    // The process list is read just when launchd does not say "active"; an absent state compares
    // unequal, so it takes that path too.
    status.running = status.service_state == "active" || process_running("Duo Desktop", roots.proc);
    return status;
}

}  // namespace tolvane::collectors
