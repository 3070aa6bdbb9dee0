/// Glob patterns with "*" (any run of characters), as window and URL scopes are written.
#pragma once

#include <string_view>

namespace tolvane::config {

bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace tolvane::config
