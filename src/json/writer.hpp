/// Compact JSON text with the report's string and number rules, used for every JSON text we emit.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolvane::json {

/// Appends `text` as a JSON string. Only the quotation mark, the backslash and control characters
/// are escaped; every other byte (non-ASCII text, DEL, even invalid UTF-8) is copied unchanged.
void append_string(std::string& out, std::string_view text);

/// `text` as a JSON string of its own, written as `append_string` writes it.
std::string quoted(std::string_view text);

/// Appends `value` with the fewest digits that read back as the same double: plain decimal with
/// at least one fractional digit for zero and 1e-5 <= |value| < 1e16, else scientific ("1.5e+300",
/// "1e-7"). Not-a-number and infinities become null; negative zero keeps its sign ("-0.0").
void append_f64(std::string& out, double value);

/// Plain decimal integers, JSON literals.
void append_u64(std::string& out, std::uint64_t value);
void append_i64(std::string& out, std::int64_t value);
void append_bool(std::string& out, bool value);
void append_null(std::string& out);

/// Appends a JSON array: `append_element(out, element)` writes each element, in range order.
template <typename Range, typename AppendElement>
void append_array(std::string& out, const Range& elements, AppendElement append_element) {
    out += '[';
    bool first = true;
    for (const auto& element : elements) {
        if (!first) {
            out += ',';
        }
        first = false;
        append_element(out, element);
    }
    out += ']';
}

/// Compact text of any JSON value: object members in the container's order (sorted by key for
/// `nlohmann::json`, insertion order for `nlohmann::ordered_json`), strings and numbers as above.
/// Never throws, also not for strings that are not valid UTF-8.
std::string write(const nlohmann::json& value);
std::string write(const nlohmann::ordered_json& value);

}  // namespace tolvane::json
