/*
 * Renders texts byte by byte as a bracketed, quoted list. Bytes of multi-byte UTF-8 sequences are
 * copied as they are, except for C1 controls.
 */
#include "app/debug_list.hpp"

#include <fmt/format.h>

#include <string_view>

namespace tolvane::app {
namespace {

void append_control(std::string& out, unsigned code) {
    out += fmt::format("\\u{{{:x}}}", code);
}

void append_debug_text(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, since a signed char of 0x80 or above is negative and would pass the test for
        // bytes below 0x20.
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\0':
                out += "\\0";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\n':
                out += "\\n";
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            append_control(out, byte);
            continue;
        }
        // The C1 controls, U+0080 to U+009F, are 0xC2 then 0x80 to 0x9F in UTF-8.
        if (byte == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                append_control(out, next);
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    out += '"';
}

}  // namespace

std::string debug_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (const auto& text : texts) {
        // Even an empty text adds two quotes, so a size above 1 means an item precedes.
        if (out.size() > 1)
            out += ", ";
        append_debug_text(out, text);
    }
    out += ']';
    return out;
}

}  // namespace tolvane::app
