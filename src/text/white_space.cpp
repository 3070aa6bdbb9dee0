/*
 * Trims and splits text into views of the caller's bytes, which must outlive the results. The
 * Unicode functions share one matcher that recognises an encoded white-space character at a byte
 * offset, while the other splitters search for single-byte separators.
 */
#include "text/white_space.hpp"

#include <cstddef>

namespace tolvane::text {
namespace {

/// Byte length of the white-space character encoded at `at`, 0 when there is none.
/// No encoded white space starts with a continuation byte, so scanning byte by byte is safe.
std::size_t white_space_length_at(std::string_view text, std::size_t at) {
    // Reading past the end yields 0, which matches no byte tested below, so a sequence cut off by
    // the end of the text is not white space.
    const auto byte = [&](std::size_t k) {
        return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0;
    };
    const unsigned char first = byte(0);
    if ((first >= 0x09 && first <= 0x0D) || first == 0x20)
        return 1;
    if (first == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0))
        return 2;  // U+0085, U+00A0
    if (first == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80)
        return 3;  // U+1680
    if (first == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80)
        return 3;  // U+3000
    if (first != 0xE2)
        return 0;
    const unsigned char second = byte(1);
    const unsigned char third = byte(2);
    if (second == 0x80 &&
        ((third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF)) {
        return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
    }
    if (second == 0x81 && third == 0x9F)
        return 3;  // U+205F
    return 0;
}

std::size_t trailing_white_space_length(std::string_view text) {
    // The match must fill the suffix exactly: in "x y" the suffix " y" matches one byte, not two,
    // so nothing is trimmed. For E2 80 83 the lengths 1 and 2 start on continuation bytes and
    // fail, and 3 matches.
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        if (white_space_length_at(text, text.size() - length) == length)
            return length;
    }
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (const std::size_t length = text.empty() ? 0 : white_space_length_at(text, 0)) {
        text.remove_prefix(length);
    }
    while (const std::size_t length = trailing_white_space_length(text)) {
        text.remove_suffix(length);
    }
    return text;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t piece_start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = white_space_length_at(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        // In "a  b" the second space finds `at` equal to `piece_start`, so no empty piece is added
        // between "a" and "b".
        if (at > piece_start)
            pieces.push_back(text.substr(piece_start, at - piece_start));
        at += length;
        piece_start = at;
    }
    if (text.size() > piece_start)
        pieces.push_back(text.substr(piece_start));
    return pieces;
}

std::vector<std::string_view> split_blanks(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const auto start = text.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        const auto end = text.find_first_of(" \t");
        pieces.push_back(text.substr(0, end));
        // The blank that ended the piece stays in front; the next round skips it along with the
        // rest of its run.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
    return pieces;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const auto end = text.find(separator, start);
        // Without a further separator `end` is npos, and substr cuts the oversized count down to
        // the rest of the text. Empty text thus gives one empty piece, and "a," gives "a" and "".
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Only a line ended by a line feed loses its carriage return: "a\r\nb\r" gives "a" and
        // "b\r".
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        // A final line feed leaves the text empty and ends the loop, so "a\n" is one line, with no
        // empty line after it.
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace tolvane::text
