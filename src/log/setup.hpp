/// Installing the process-wide logger: from the environment for the program, with a sink for tests.
#pragma once

#include <functional>
#include <string_view>

namespace tolvane::log {

/// Colour codes in the output.
enum class WriteStyle { Auto, Always, Never };

/// Receives each finished record (ending in "\n") as one unit.
using Sink = std::function<void(std::string_view record)>;

/// Configures the logger from TOLVANE_LOG and TOLVANE_LOG_STYLE and writes to standard error.
void setup_from_environment();

/// Replaces the logger: filter text parsed as TOLVANE_LOG would be, records handed to `sink`.
void install(std::string_view filter_text, WriteStyle style, Sink sink);

}  // namespace tolvane::log
