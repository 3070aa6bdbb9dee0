/// The command line the process was started with.
#pragma once

#include <string>
#include <vector>

namespace tolvane::host {

/// The arguments, the program path first, as the bytes the process was given.
std::vector<std::string> process_arguments();

}  // namespace tolvane::host
