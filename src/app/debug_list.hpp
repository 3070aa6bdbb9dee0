/// Lists of texts in the debug form log lines show them in.
#pragma once

#include <string>
#include <vector>

namespace tolvane::app {

/// ["a", "b \"c\""]: each text quoted, with quotes, backslashes and control characters escaped.
std::string debug_list(const std::vector<std::string>& texts);

}  // namespace tolvane::app
