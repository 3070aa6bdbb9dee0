// The session's incoming text messages, compared with a reading of this target's own: safe JSON
// (as fuzz/json_oracle.hpp judges) holding an object that names each of our fields at most once
// and has a text "type", or an array of one to five values in field order; null counts as
// absent, and each field's value is of its kind.
#include <array>
#include <optional>
#include <set>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "fuzz/json_oracle.hpp"
#include "websocket/ws_message.hpp"

using namespace tolvane;
using Json = nlohmann::json;

namespace {

constexpr std::array<const char*, 5> FIELDS = {"type", "data", "action", "client_connected",
                                               "agent_connected"};

/// The message's five fields in order (a missing one as null), or nothing when a field is
/// named twice or the value is neither object nor array of one to five values.
std::optional<std::array<Json, 5>> fields_of(std::string_view text) {
    bool repeated = false;
    std::set<std::string> keys;
    // The library's parse callback sees every key, so a repeated one the object would hide.
    const Json::parser_callback_t note_keys = [&](int depth, Json::parse_event_t event,
                                                  Json& parsed) {
        if (depth == 1 && event == Json::parse_event_t::key) {
            const auto name = parsed.get<std::string>();
            const bool ours = std::ranges::find(FIELDS, name) != FIELDS.end();
            repeated = repeated || (ours && !keys.insert(name).second);
        }
        return true;
    };
    const Json value = Json::parse(text, note_keys);
    std::array<Json, 5> fields;
    if (value.is_object() && !repeated) {
        for (std::size_t i = 0; i < FIELDS.size(); ++i)
            fields[i] = value.value(FIELDS[i], Json());
        return fields;
    }
    if (!value.is_array() || value.empty() || value.size() > FIELDS.size())
        return std::nullopt;
    for (std::size_t i = 0; i < value.size(); ++i)
        fields[i] = value[i];
    return fields;
}

template <typename T>
bool matches(const std::optional<T>& field, const Json& value) {
    return value.is_null() ? !field : field && *field == value.get<T>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto message = websocket::parse_ws_message(text);
    std::optional<std::array<Json, 5>> fields;
    if (fuzz::acceptable_json(text))
        fields = fields_of(text);
    const bool of_their_kinds = fields && (*fields)[0].is_string() &&
                                ((*fields)[2].is_null() || (*fields)[2].is_string()) &&
                                ((*fields)[3].is_null() || (*fields)[3].is_boolean()) &&
                                ((*fields)[4].is_null() || (*fields)[4].is_boolean());
    fuzz::require(message.has_value() == of_their_kinds,
                  "a message is read exactly from a record with a text type and fields of "
                  "their kinds");
    if (!message)
        return 0;
    const auto& [type, payload, action, client, agent] = *fields;
    fuzz::require(message->type == type.get<std::string>(), "the type is the record's");
    fuzz::require(payload.is_null() ? !message->data : message->data == payload,
                  "the data is the record's, null as absent");
    fuzz::require(matches(message->action, action) &&
                      matches(message->client_connected, client) &&
                      matches(message->agent_connected, agent),
                  "the action and the connection flags are the record's, null as absent");
    return 0;
}
