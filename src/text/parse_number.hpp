/// Numbers read from texts that must hold nothing else.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace tolvane::text {

/// `text` as a `Number` when the whole of it is one (std::from_chars syntax: no sign for
/// unsigned types, no leading '+', no white space); `format` is from_chars's base or format.
template <typename Number, typename... Format>
std::optional<Number> parse_number(std::string_view text, Format... format) {
    Number value{};
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, format...);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace tolvane::text
