/// Reading the log filter text ("info,some::target=debug/regex") into a `Filter`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "log/filter.hpp"

namespace tolvane::log {

struct ParsedFilter {
    /// Never empty: a text without any valid directive lets ERROR records of every target through.
    Filter filter;
    /// One text per faulty piece, which was left out.
    std::vector<std::string> errors;
};

/// Comma-separated directives (a level, a target, or target=level), then optionally "/" and a
/// regular expression (RE2 syntax) that messages must contain a match of.
ParsedFilter parse_filter(std::string_view text);

}  // namespace tolvane::log
