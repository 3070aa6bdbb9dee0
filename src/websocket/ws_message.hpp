/// The session's text messages: reading what the server sends and writing the one message we
/// send.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "collectors/report.hpp"

namespace tolvane::websocket {

/// Every WebSocket text message, in both directions; fields in the order they are written.
struct WsMessage {
    std::string type;
    std::optional<nlohmann::json> data;
    std::optional<std::string> action;
    std::optional<bool> client_connected;
    std::optional<bool> agent_connected;
};

/// Reads `text` as one WsMessage: a JSON object (unknown keys ignored, null counts as absent) or
/// an array of up to five values in field order, with nothing but JSON white space around it.
/// Nothing for a text that holds anything else (a NUL byte too), nests deeper than
/// json::MAX_NESTING, lacks `type`, repeats a field or has a value of the wrong kind.
std::optional<WsMessage> parse_ws_message(std::string_view text);

/// The one message we send: {"type":"diagnostics","data":<report>} with the report in its value
/// form, so every object's keys come out in ascending byte order.
std::string write_diagnostics_message(const collectors::DiagnosticReport& report);

}  // namespace tolvane::websocket
