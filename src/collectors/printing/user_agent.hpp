/// The CUPS version as its user-agent text tells it.
#pragma once

#include <optional>
#include <string>

namespace tolvane::collectors {

/// The version word of a CUPS user-agent text ("CUPS/2.4.2 (Linux ...) IPP/2.0" gives "2.4.2");
/// "2.4" when there is no text; nothing when the first word does not begin with "CUPS/".
std::optional<std::string> spooler_version_from_user_agent(const char* user_agent);

}  // namespace tolvane::collectors
