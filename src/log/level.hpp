/// Level names: reading them from filter text and writing them into records.
#pragma once

#include <optional>
#include <string_view>

#include "log/log.hpp"

namespace tolvane::log {

/// The level named by `text` (off, error, warn, info, debug, trace; any letter case).
std::optional<Level> parse_level(std::string_view text) noexcept;

/// The upper-case name of a record level ("ERROR" ... "TRACE"); "OFF" for Off.
std::string_view level_name(Level level) noexcept;

}  // namespace tolvane::log
