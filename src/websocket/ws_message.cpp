#include "websocket/ws_message.hpp"

#include <algorithm>
#include <array>

#include "json/bounded_read.hpp"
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

/// Builds the DOM with the library's own builder (the one `parse` uses), called directly rather
/// than through a per-token callback, and refuses a record that names one of our fields twice:
/// the DOM would keep only the last. Keys inside values may repeat.
class RecordReader {
  public:
    explicit RecordReader(Json& result) : dom_(result, /*allow_exceptions=*/false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const std::string& text) {
        return dom_.number_float(value, text);
    }
    bool string(std::string& value) { return dom_.string(value); }
    bool binary(Json::binary_t& value) { return dom_.binary(value); }
    bool start_object(std::size_t size) {
        ++depth_;
        return dom_.start_object(size);
    }
    bool key(std::string& name) {
        if (depth_ == 1 && !note_record_key(name))
            return false;
        return dom_.key(name);
    }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t size) {
        ++depth_;
        return dom_.start_array(size);
    }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) {
        return dom_.parse_error(position, token, error);
    }

  private:
    /// False when `name` is one of our fields and was seen before.
    bool note_record_key(const std::string& name) {
        const auto field = std::find(FIELDS.begin(), FIELDS.end(), name);
        if (field == FIELDS.end())
            return true;
        const auto bit = 1u << (field - FIELDS.begin());
        const bool repeated = (seen_fields_ & bit) != 0;
        seen_fields_ |= bit;
        return !repeated;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    std::size_t depth_ = 0;
    unsigned seen_fields_ = 0;
};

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
    // A NUL or a byte-order mark would be misread; deep nesting would overflow the stack when
    // `data` is copied or written later.
    if (tolvane::json::unsafe_text_reason(text))
        return std::nullopt;
    Json value;
    RecordReader reader(value);
    if (!Json::sax_parse(text.begin(), text.end(), &reader) || value.is_discarded())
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
