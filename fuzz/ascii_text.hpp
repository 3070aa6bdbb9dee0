/// Lines and fields of ASCII text, read apart from the project's own text helpers, so the
/// line-based targets have an answer of their own to compare with.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

#include "fuzz/independent_text.hpp"

namespace tolvane::fuzz {

inline bool is_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

inline bool is_ascii_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline std::string_view ascii_trim(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back()))
        text.remove_suffix(1);
    return text;
}

/// The lines of `text`: a line feed ends one (and a carriage return just before it is dropped).
inline std::vector<std::string_view> ascii_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (const Line& line : lines_of(text))
        lines.push_back(line.text);
    return lines;
}

/// The words of `text` between runs of white space.
inline std::vector<std::string_view> ascii_fields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_ascii_space(text[at]))
            ++at;
        const std::size_t start = at;
        while (at < text.size() && !is_ascii_space(text[at]))
            ++at;
        if (at > start)
            fields.push_back(text.substr(start, at - start));
    }
    return fields;
}

}  // namespace tolvane::fuzz
