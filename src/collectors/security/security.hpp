/// The security-agents section: NinjaOne RMM Agent and Duo Desktop, each installed, running,
/// launchd job state and (NinjaOne) version.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "collectors/report.hpp"
#include "platform/file_probe.hpp"

namespace tolvane::collectors {

/// The security section of this machine; the entry run by the section's collector thread.
SecurityInfo collect_security();

/// Probes NinjaOne, then Duo Desktop; never waits, so it completes in its first poll.
boost::asio::awaitable<SecurityInfo> collect_security_async(platform::MachineRoots roots = {});

AgentStatus probe_ninjaone(const platform::MachineRoots& roots = {});
AgentStatus probe_duo_desktop(const platform::MachineRoots& roots = {});

/// "active" or "loaded" from `launchctl list LABEL`; nothing when the query fails or the job
/// is unknown.
std::optional<std::string> launchd_service_state(const std::string& label);

/// Whether the name of some process under `proc_root` contains `text` (a fresh read per call).
bool process_running(std::string_view text, const std::filesystem::path& proc_root = "/proc");

}  // namespace tolvane::collectors
