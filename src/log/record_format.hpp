/// The layout of one log record: "[time LEVEL target] message\n", optionally coloured.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "log/log.hpp"

namespace tolvane::log {

/// `time` in UTC as "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string format_timestamp(std::chrono::system_clock::time_point time);

/// The whole record, ending in "\n"; each line break of `message` continues indented by 4 blanks.
std::string format_record(Level level, std::string_view target, std::string_view message,
                          bool colour, std::chrono::system_clock::time_point time);

}  // namespace tolvane::log
