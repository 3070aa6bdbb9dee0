/// Lists of texts in the debug form log lines show them in.
#pragma once

#include <string>
#include <vector>

namespace tolvane::app {

/// ["a", "b \"c\""]: each text quoted; quotes, backslashes and control characters escaped with
/// a backslash ("\n", "\t", "\r", "\0", others as "\u{1b}"). `texts` must be UTF-8.
std::string debug_list(const std::vector<std::string>& texts);

}  // namespace tolvane::app
