/// Small readers of text written apart from the program's own, so a target compares the code's
/// answer with a second opinion rather than with itself.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace tolvane::fuzz {

/// One code point and the bytes it took.
struct Decoded {
    char32_t code_point;
    std::size_t length;
};

/// The code point starting `text`; nothing for an ill-formed start (overlong, surrogate, past
/// U+10FFFF, cut short, a stray continuation byte).
inline std::optional<Decoded> decode_one(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t point = 0;
    char32_t smallest = 0;
    if (lead < 0x80)
        return Decoded{lead, 1};
    if (lead >= 0xC0 && lead < 0xE0) {
        length = 2, point = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3, point = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        length = 4, point = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length)
        return std::nullopt;
    for (std::size_t at = 1; at < length; ++at) {
        if ((byte(at) & 0xC0) != 0x80)
            return std::nullopt;
        point = (point << 6) | (byte(at) & 0x3F);
    }
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return std::nullopt;
    return Decoded{point, length};
}

inline bool well_formed_utf8(std::string_view text) {
    while (!text.empty()) {
        const auto decoded = decode_one(text);
        if (!decoded)
            return false;
        text.remove_prefix(decoded->length);
    }
    return true;
}

/// Unicode's White_Space property.
inline bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

/// A line and whether a line feed ended it.
struct Line {
    std::string_view text;  // without the line end (a carriage return before the line feed)
    std::size_t start;
    std::size_t end;  // past the line feed, when there is one
    bool ended;
};

/// The lines of `text` at line feeds; a final line feed adds no empty line.
inline std::vector<Line> lines_of(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t feed = start;
        while (feed < text.size() && text[feed] != '\n')
            ++feed;
        const bool ended = feed < text.size();
        std::size_t length = feed - start;
        if (ended && length > 0 && text[feed - 1] == '\r')
            --length;
        lines.push_back({text.substr(start, length), start, ended ? feed + 1 : feed, ended});
        start = feed + 1;
    }
    return lines;
}

}  // namespace tolvane::fuzz
