/// An answer to "should the bounded JSON reader take this text?" that does not use it: the JSON
/// library's own validity check, then a scan of its own for NUL bytes, a byte-order mark and the
/// nesting depth.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/bounded_read.hpp"

namespace tolvane::fuzz {

/// The deepest nesting of arrays and objects in `text`, which must be valid JSON.
inline std::size_t nesting_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

/// Whether `text` is one JSON value the bounded reader should accept.
inline bool acceptable_json(std::string_view text) {
    // The library stops at a NUL as at the end of the input and passes over a byte-order mark.
    return nlohmann::json::accept(text) && text.find('\0') == std::string_view::npos &&
           !text.starts_with("\xEF\xBB\xBF") && nesting_depth(text) <= json::MAX_NESTING;
}

}  // namespace tolvane::fuzz
