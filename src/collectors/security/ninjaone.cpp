/*
 * Builds the NinjaOne status from disk paths, the program search, launchd, the process list and
 * the agent's own CLI. The probes do not gate each other, except that an active job spares the
 * process search.
 */
#include <array>

#include "collectors/command.hpp"
#include "collectors/security/security.hpp"
#include "platform/search_path.hpp"
#include "text/white_space.hpp"

namespace tolvane::collectors {
namespace {

constexpr std::array<std::string_view, 2> NINJAONE_INSTALL_PATHS = {
    "/Applications/NinjaRMMAgent",
    "/Library/NinjaRMMAgent",
};
constexpr std::string_view NINJAONE_CLI = "ninjarmm-cli";

// Either sign is enough: the CLI on the search path counts as installed even when neither
// directory exists, and the search is skipped once a directory is found.
bool ninjaone_installed(const std::filesystem::path& root) {
    return platform::any_path_exists_under(root, NINJAONE_INSTALL_PATHS) ||
           platform::find_program(NINJAONE_CLI).has_value();
}

/// The CLI's trimmed output, even when that leaves nothing; nothing when the CLI fails.
std::optional<std::string> ninjaone_version() {
    const std::optional<std::string> output = run_command(std::string(NINJAONE_CLI), {"--version"});
    if (!output)
        return std::nullopt;
    return std::string(text::trim_white_space(*output));
}

}  // namespace

AgentStatus probe_ninjaone(const platform::MachineRoots& roots) {
    AgentStatus status;
    status.name = "NinjaOne RMM Agent";
    status.installed = ninjaone_installed(roots.file_system);
    status.service_state = launchd_service_state("com.ninjarmm.agent");
    // A "loaded" job has no live process id, so it does not count as running by itself; a process
    // name containing "ninjarmm" can still set the flag.
    status.running = status.service_state == "active" || process_running("ninjarmm", roots.proc);
    status.version = ninjaone_version();
    return status;
}

}  // namespace tolvane::collectors
