/*
 * Appends JSON text to a string that the caller owns, from single literals up to whole trees. A
 * tree is walked recursively, and its leaves go through the same append functions that other code
 * can call directly, so both routes give identical text. Doubles take the longest path: the
 * standard library supplies the shortest digits and a decimal exponent, which are then laid out
 * again in plain or scientific form.
 */
#include "json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tolvane::json {
namespace {

// Decimal exponents whose values are written without an exponent: 1e-5 <= |x| < 1e16.
constexpr int PLAIN_MIN_EXPONENT = -5;
constexpr int PLAIN_END_EXPONENT = 16;

// Here digits holds the significant digits without a point, and the value is d.ddd times ten to
// the exponent. The result always has a point with a digit on both sides, so it still reads as a
// floating-point number.
void append_plain(std::string& out, std::string_view digits, int exponent) {
    if (exponent < 0) {
        out += "0.";
        // The zeros fill the places between the point and the first digit: "15" with exponent -3
        // gets two of them and becomes 0.0015.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return;
    }
    // An exponent of 0 already means one digit before the point, hence the one added. With
    // exponent 3 the length is 4, so "15" is padded to 1500.0; with exponent 1 it is 2, so "1234"
    // is split into 12.34.
    const auto integer_length = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integer_length) {
        out += digits;
        out.append(integer_length - digits.size(), '0');
        out += ".0";
        return;
    }
    out += digits.substr(0, integer_length);
    out += '.';
    out += digits.substr(integer_length);
}

void append_scientific(std::string& out, std::string_view digits, int exponent) {
    out += digits.front();
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    // The exponent is written as a number without leading zeros, so the "e-07" of the standard
    // library comes out as "e-7".
    append_u64(out, static_cast<std::uint64_t>(std::abs(exponent)));
}

// A template, so that the sorted and the insertion-ordered JSON types share one walk. It calls
// itself for each level of arrays and objects, so stack use grows with the nesting of the value.
template <typename Json>
void append_value(std::string& out, const Json& value) {
    using nlohmann::detail::value_t;
    switch (value.type()) {
        case value_t::null:
        // A discarded value has no JSON form of its own; null keeps the surrounding text
        // well-formed.
        case value_t::discarded:
            append_null(out);
            return;
        case value_t::boolean:
            append_bool(out, value.template get<bool>());
            return;
        case value_t::number_integer:
            append_i64(out, value.template get<std::int64_t>());
            return;
        case value_t::number_unsigned:
            append_u64(out, value.template get<std::uint64_t>());
            return;
        case value_t::number_float:
            append_f64(out, value.template get<double>());
            return;
        case value_t::string:
            // Taken by reference to avoid copying the string before it is escaped.
            append_string(out, value.template get_ref<const typename Json::string_t&>());
            return;
        case value_t::array:
            append_array(out, value, [](std::string& text, const Json& element) {
                append_value(text, element);
            });
            return;
        case value_t::object: {
            out += '{';
            for (auto member = value.begin(); member != value.end(); ++member) {
                if (member != value.begin()) {
                    out += ',';
                }
                append_string(out, member.key());
                out += ':';
                append_value(out, member.value());
            }
            out += '}';
            return;
        }
        case value_t::binary:
            // Never built by this program; written as its bytes so no value is lost silently.
            append_array(out, value.get_binary(),
                         [](std::string& text, std::uint8_t byte) { append_u64(text, byte); });
            return;
    }
}

template <typename Json>
std::string write_value(const Json& value) {
    std::string out;
    append_value(out, value);
    return out;
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default: {
                // Where char is signed, a byte of 0x80 or above would be negative and pass the
                // test below as a control character. The cast keeps UTF-8 bytes on the copying
                // branch.
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20) {
                    out += "\\u00";
                    out += HEX_DIGITS[byte >> 4];
                    out += HEX_DIGITS[byte & 0xF];
                } else {
                    out += c;
                }
            }
        }
    }
    out += '"';
}

std::string quoted(std::string_view text) {
    std::string out;
    append_string(out, text);
    return out;
}

void append_f64(std::string& out, double value) {
    if (!std::isfinite(value)) {
        append_null(out);
        return;
    }
    // Scientific form without a precision gives the shortest round-trip digits: "-d.ddde+XX".
    char buffer[32];
    // The longest result, a sign, 17 digits, a point and an exponent such as e-308, takes 24
    // characters, so the buffer cannot run out and the error code needs no check.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // The sign is written at once and removed, so the offsets below count from the first digit.
    // Negative zero arrives as "-0e+00" and leaves as -0.0 this way.
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const auto exponent_mark = text.find('e');
    std::string digits(1, text.front());
    // A mark at index 1 means a single digit and no point, as in "1e+16". In "1.5e+300" the mark
    // is at 3, so one digit is taken from index 2, giving "15".
    if (exponent_mark > 1) {
        digits += text.substr(2, exponent_mark - 2);
    }
    const bool negative_exponent = text[exponent_mark + 1] == '-';
    int exponent = 0;
    const auto exponent_digits = text.substr(exponent_mark + 2);
    // from_chars does not accept a plus sign, so the sign was read separately and parsing starts
    // at the digits after it.
    std::from_chars(exponent_digits.data(), exponent_digits.data() + exponent_digits.size(),
                    exponent);
    if (negative_exponent) {
        exponent = -exponent;
    }
    // At the upper edge, 1e15 is written as 1000000000000000.0 and 1e16 as 1e+16.
    if (exponent >= PLAIN_MIN_EXPONENT && exponent < PLAIN_END_EXPONENT) {
        append_plain(out, digits, exponent);
    } else {
        append_scientific(out, digits, exponent);
    }
}

void append_u64(std::string& out, std::uint64_t value) {
    // The largest value has 20 digits, so the conversion always fits.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_i64(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_bool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

void append_null(std::string& out) {
    out += "null";
}

std::string write(const nlohmann::json& value) {
    return write_value(value);
}

std::string write(const nlohmann::ordered_json& value) {
    return write_value(value);
}

}  // namespace tolvane::json
