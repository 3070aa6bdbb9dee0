#include "json/bounded_read.hpp"

#include <fmt/format.h>

#include <array>

namespace tolvane::json {

namespace {

/// The bytes the scan stops at, inside and outside strings; it passes over all others in a
/// tight loop, since large texts are scanned before every read.
struct StopBytes {
    std::array<bool, 256> inside{};
    std::array<bool, 256> outside{};
    constexpr StopBytes() {
        for (const unsigned char c : {'\0', '"', '\\'})
            inside[c] = true;
        for (const unsigned char c : {'\0', '"', '[', '{', ']', '}'})
            outside[c] = true;
    }
};
constexpr StopBytes STOP_BYTES;

}  // namespace

std::optional<std::string> unsafe_text_reason(std::string_view text, std::size_t limit) {
    // The reader would skip a byte-order mark; only white space may surround the value.
    if (text.starts_with("\xEF\xBB\xBF"))
        return "a byte-order mark before the value";
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto& stops = in_string ? STOP_BYTES.inside : STOP_BYTES.outside;
        while (at < text.size() && !stops[static_cast<unsigned char>(text[at])])
            ++at;
        if (at == text.size())
            break;
        const char c = text[at];
        if (c == '\0')
            return fmt::format("a NUL byte at offset {}", at);
        if (in_string) {
            if (c == '\\')
                ++at;  // the escaped character cannot end the string
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > limit)
                    return fmt::format("nested deeper than {} levels", limit);
                break;
            default:  // ']' or '}'
                depth -= depth > 0 ? 1 : 0;
                break;
        }
    }
    return std::nullopt;
}

std::expected<nlohmann::json, std::string> read_bounded(std::string_view text, std::size_t limit) {
    if (auto reason = unsafe_text_reason(text, limit))
        return std::unexpected(std::move(*reason));
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // Not only parse errors: a number beyond double's range throws out_of_range.
        return std::unexpected(error.what());
    }
}

}  // namespace tolvane::json
