/*
 * Turns the JSON arguments of a call into C++ values or into a text that says what was wrong. The
 * typed readers share one path: look the key up, check the JSON type strictly, then copy the value
 * out. They return the rejection text and leave it to the caller to answer the call.
 */
#include "host/command_args.hpp"

#include <fmt/format.h>

#include "json/writer.hpp"

namespace tolvane::host {
namespace {

/// How a value that does not fit is named in the description, e.g. "integer `5`".
std::string unexpected_value(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        // The JSON library keeps signed and unsigned integers as separate types; the text makes no
        // difference between them.
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.dump());
        case nlohmann::json::value_t::number_float:
            return fmt::format("floating point `{}`", value.dump());
        // Written as a JSON string, so quotes and control characters in the page's text arrive
        // escaped in the message.
        case nlohmann::json::value_t::string: {
            std::string out = "string ";
            json::append_string(out, value.get_ref<const std::string&>());
            return out;
        }
        case nlohmann::json::value_t::array:
            return "sequence";
        // In parsed JSON only an object is left for this branch.
        default:
            return "map";
    }
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", unexpected_value(value), expected);
}

/// The value under `key`, or the rejection text for a missing key.
std::expected<const nlohmann::json*, std::string> find_arg(const Invoke& call,
                                                           std::string_view key) {
    // Arguments that are not an object, such as null or an array, are reported as a missing key.
    // The pointer returned on success points into `call.args` and is valid only while that stays
    // unchanged.
    if (call.args.is_object()) {
        const auto found = call.args.find(key);
        if (found != call.args.end())
            return &*found;
    }
    return std::unexpected(invalid_args(
        key, call.command, fmt::format("command {} missing required key {}", call.command, key)));
}

}  // namespace

std::string invalid_args(std::string_view key, std::string_view command,
                         std::string_view description) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, description);
}

// Nothing is converted: 5 under `name` for command `greet` gives "invalid args `name` for command
// `greet`: invalid type: integer `5`, expected a string".
std::expected<std::string, std::string> string_arg(const Invoke& call, std::string_view key) {
    const auto value = find_arg(call, key);
    if (!value)
        return std::unexpected(value.error());
    if (!(*value)->is_string())
        return std::unexpected(invalid_args(key, call.command, invalid_type(**value, "a string")));
    return (*value)->get<std::string>();
}

std::expected<std::vector<std::string>, std::string> string_list_arg(const Invoke& call,
                                                                     std::string_view key) {
    const auto value = find_arg(call, key);
    if (!value)
        return std::unexpected(value.error());
    if (!(*value)->is_array())
        return std::unexpected(
            invalid_args(key, call.command, invalid_type(**value, "a sequence")));
    std::vector<std::string> texts;
    // One element of the wrong type rejects the whole list, under the list's key and without its
    // position. An empty array gives an empty list.
    for (const auto& element : **value) {
        if (!element.is_string())
            return std::unexpected(
                invalid_args(key, call.command, invalid_type(element, "a string")));
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

std::expected<std::uint64_t, std::string> unsigned_arg(const Invoke& call, std::string_view key) {
    const auto value = find_arg(call, key);
    if (!value)
        return std::unexpected(value.error());
    // A non-negative integer may also be stored as signed, for instance when C++ code built the
    // value, so both forms are accepted. The unsigned test comes first because a number above the
    // signed range would turn negative in the second. -1 and 3.0 are refused.
    const bool non_negative = (*value)->is_number_unsigned() ||
                              ((*value)->is_number_integer() && (*value)->get<std::int64_t>() >= 0);
    if (!non_negative)
        return std::unexpected(
            invalid_args(key, call.command, invalid_type(**value, "an unsigned integer")));
    return (*value)->get<std::uint64_t>();
}

}  // namespace tolvane::host
