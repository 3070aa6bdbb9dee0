/// Pure readers of the security probes' outputs: text in, records out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::collectors {

/// The job state in the property list printed by a successful `launchctl list LABEL`:
/// "active" when a "PID" line carries a process id other than 0, else "loaded"; nothing when
/// the output says the service cannot be found.
std::optional<std::string> parse_launchd_service_state(std::string_view listing);

}  // namespace tolvane::collectors
