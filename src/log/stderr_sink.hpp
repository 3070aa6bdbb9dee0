/// Writing finished text to the process's standard error as one unit.
#pragma once

#include <string_view>

namespace tolvane::log {

/// Writes all of `text` to file descriptor 2 before any other caller may write there; a failed
/// write is dropped.
void write_to_stderr(std::string_view text) noexcept;

}  // namespace tolvane::log
