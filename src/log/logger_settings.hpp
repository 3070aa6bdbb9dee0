/// What the installed logger decides and writes with; replaced as a whole, never changed in place.
#pragma once

#include "log/filter.hpp"
#include "log/setup.hpp"

namespace tolvane::log {

struct LoggerSettings {
    Filter filter;
    bool colour = false;
    Sink sink;
};

/// Makes `settings` the process-wide logger's; records already under way finish with the old ones.
void replace_logger_settings(LoggerSettings settings);

}  // namespace tolvane::log
