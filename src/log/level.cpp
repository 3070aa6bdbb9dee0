/*
 * Translates between levels and their names through a single table, scanned by name when filter
 * text is read and by level when a record is written.
 */
#include "log/level.hpp"

#include <array>
#include <utility>

namespace tolvane::log {
namespace {

constexpr std::array<std::pair<std::string_view, Level>, 6> LEVEL_NAMES{{
    {"OFF", Level::Off},
    {"ERROR", Level::Error},
    {"WARN", Level::Warn},
    {"INFO", Level::Info},
    {"DEBUG", Level::Debug},
    {"TRACE", Level::Trace},
}};

char to_upper_ascii(char c) noexcept {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// `upper_name` must already be upper case, as only `text` is folded: "Warn" matches "WARN", but a
// table entry spelt "Warn" would match nothing.
bool equals_ignoring_case(std::string_view text, std::string_view upper_name) noexcept {
    if (text.size() != upper_name.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (to_upper_ascii(text[i]) != upper_name[i])
            return false;
    }
    return true;
}

}  // namespace

std::optional<Level> parse_level(std::string_view text) noexcept {
    for (const auto& [name, level] : LEVEL_NAMES) {
        if (equals_ignoring_case(text, name))
            return level;
    }
    return std::nullopt;
}

std::string_view level_name(Level level) noexcept {
    for (const auto& [name, candidate] : LEVEL_NAMES) {
        if (candidate == level)
            return name;
    }
    // Reached only for a value outside the table, since Off has its own entry.
    return "OFF";
}

}  // namespace tolvane::log
