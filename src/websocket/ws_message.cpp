#include "websocket/ws_message.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "json/writer.hpp"

namespace tolvane::websocket {
namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 5> FIELDS = {"type", "data", "action", "client_connected",
                                                    "agent_connected"};

/// Stores `value` in the field at `index`; false when it has the wrong kind.
bool assign_field(WsMessage& message, std::size_t index, Json&& value) {
    if (index == 0) {
        if (!value.is_string())
            return false;
        message.type = value.get<std::string>();
        return true;
    }
    if (value.is_null())
        return true;
    switch (index) {
        case 1:
            message.data = std::move(value);
            return true;
        case 2:
            if (!value.is_string())
                return false;
            message.action = value.get<std::string>();
            return true;
        case 3:
            if (!value.is_boolean())
                return false;
            message.client_connected = value.get<bool>();
            return true;
        default:
            if (!value.is_boolean())
                return false;
            message.agent_connected = value.get<bool>();
            return true;
    }
}

std::optional<WsMessage> from_object(Json& object) {
    WsMessage message;
    bool has_type = false;
    for (auto& [key, value] : object.items()) {
        for (std::size_t index = 0; index < FIELDS.size(); ++index) {
            if (key != FIELDS[index])
                continue;
            if (!assign_field(message, index, std::move(value)))
                return std::nullopt;
            has_type = has_type || index == 0;
        }
    }
    if (!has_type)
        return std::nullopt;
    return message;
}

std::optional<WsMessage> from_array(Json& array) {
    if (array.empty() || array.size() > FIELDS.size())
        return std::nullopt;
    WsMessage message;
    for (std::size_t index = 0; index < array.size(); ++index) {
        if (!assign_field(message, index, std::move(array[index])))
            return std::nullopt;
    }
    return message;
}

}  // namespace

std::optional<WsMessage> parse_ws_message(std::string_view text) {
    // The DOM reader would skip a leading byte-order mark; only white space may surround a record.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    // The DOM keeps only the last of repeated keys, so repeats of our fields are caught while
    // parsing, on the record's own level.
    std::set<std::string> seen_fields;
    bool repeated_field = false;
    const Json::parser_callback_t watch_keys = [&](int depth, Json::parse_event_t event,
                                                   Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
            const auto& key = parsed.get_ref<const std::string&>();
            const bool is_field = std::find(FIELDS.begin(), FIELDS.end(), key) != FIELDS.end();
            if (is_field && !seen_fields.insert(key).second)
                repeated_field = true;
        }
        return true;
    };
    Json value = Json::parse(text.begin(), text.end(), watch_keys, /*allow_exceptions=*/false);
    if (value.is_discarded() || repeated_field)
        return std::nullopt;
    if (value.is_object())
        return from_object(value);
    if (value.is_array())
        return from_array(value);
    return std::nullopt;
}

std::string write_diagnostics_message(const collectors::DiagnosticReport& report) {
    std::string text = R"({"type":"diagnostics","data":)";
    text += tolvane::json::write(collectors::report_to_json_value(report));
    text += '}';
    return text;
}

}  // namespace tolvane::websocket
