/// Reading JSON that came from outside: one value, no NUL byte, nesting within a fixed bound.
#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::json {

/// Deepest nesting of arrays and objects accepted from outside. A JSON value is copied, compared
/// and written recursively, so a deeper document would let its sender overflow the stack.
inline constexpr std::size_t MAX_NESTING = 256;

/// Why `text` is unsafe to read, or nothing: a leading byte-order mark (the JSON reader would
/// skip it), a NUL byte (the reader takes it for the end of the input, so `{...}\0garbage` would
/// pass) or arrays and objects nested deeper than `limit`.
/// Looks at the text as the reader would only while it is well-formed; read it afterwards.
std::optional<std::string> unsafe_text_reason(std::string_view text,
                                              std::size_t limit = MAX_NESTING);

/// `text` as exactly one JSON value surrounded by nothing but JSON white space, or the reason it
/// is refused: the reader's own error text, or `unsafe_text_reason`'s.
std::expected<nlohmann::json, std::string> read_bounded(std::string_view text,
                                                        std::size_t limit = MAX_NESTING);

}  // namespace tolvane::json
