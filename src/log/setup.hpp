/// Installing the process-wide logger: from the environment for the program, with a sink for tests.
#pragma once

#include <functional>
#include <string_view>

#include "log/write_style.hpp"

namespace tolvane::log {

/// Receives each finished record (ending in "\n") as one unit, possibly from many threads at once.
using Sink = std::function<void(std::string_view record)>;

/// Configures the logger from TOLVANE_LOG (filter, "info" when unset) and TOLVANE_LOG_STYLE
/// (colour) and writes to standard error.
void setup_from_environment();

/// Replaces the logger: filter text parsed as TOLVANE_LOG would be (faulty pieces reported on
/// standard error and skipped), records handed to `sink`. Safe while other threads log.
void install(std::string_view filter_text, WriteStyle style, Sink sink);

}  // namespace tolvane::log
