/*
 * Decides whether a log record passes, with separate tests for level and target and for message
 * text. Levels are compared by order, Off being lowest and more verbose ones higher.
 */
#include "log/filter.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <ranges>

namespace tolvane::log {

Level Filter::max_level() const noexcept {
    Level most_verbose = Level::Off;
    for (const Directive& directive : directives)
        most_verbose = std::max(most_verbose, directive.level);
    return most_verbose;
}

bool Filter::enabled(Level level, std::string_view target) const noexcept {
    if (level == Level::Off)
        return false;
    // Read from the end, the sorted list yields the longest matching name first. With a nameless
    // Error and "net" at Trace, "net::tcp" gets Trace and "ui" gets Error.
    for (const Directive& directive : directives | std::views::reverse) {
        if (!directive.name || target.starts_with(*directive.name))
            return level <= directive.level;
    }
    return false;
}

bool Filter::message_passes(std::string_view message) const {
    if (!message_filter)
        return true;
    return RE2::PartialMatch(re2::StringPiece(message.data(), message.size()), *message_filter);
}

}  // namespace tolvane::log
