/// Starting the program anew in place of the running process.
#pragma once

#include <string>

namespace tolvane::host {

/// Replaces the process with a fresh start of its executable, with the same arguments and
/// environment. Returns only when that fails, with the reason.
std::string restart_process();

}  // namespace tolvane::host
