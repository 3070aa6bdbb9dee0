/*
 * Receives the server's messages for as long as the connection lasts and keeps the client's two
 * shared flags up to date. Each text is handled to its end before the next read, so status updates
 * take effect in the order they arrive. A close, a read failure and the end of the stream all
 * leave through the same exit, which clears the connected flag.
 */
#include <fmt/format.h>

#include "json/writer.hpp"
#include "log/log.hpp"
#include "websocket/ws_client.hpp"
#include "websocket/ws_message.hpp"

namespace tolvane::websocket {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib::websocket";

std::string debug_form(std::optional<bool> flag) {
    return flag ? fmt::format("Some({})", *flag) : "None";
}

// Doubled braces are fmt's escape for literal ones, so code 1000 prints as "Some(CloseFrame {
// code: 1000, reason: ... })".
std::string debug_form(const std::optional<CloseFrame>& frame) {
    if (!frame)
        return "None";
    return fmt::format("Some(CloseFrame {{ code: {}, reason: {} }})", frame->code,
                       json::quoted(frame->reason));
}

asio::awaitable<void> handle_text(const std::string& text, const SharedFlag& agent_connected) {
    log::debug(LOG_TARGET, "ws: received text: {}", text);
    const auto message = parse_ws_message(text);
    if (!message || message->type != "status")
        co_return;
    log::info(LOG_TARGET, "ws: status update - agent_connected={}",
              debug_form(message->agent_connected));
    // Tests presence, not the value: an explicit false is stored, while a missing or null field
    // leaves the last known state.
    if (message->agent_connected) {
        auto flag = co_await agent_connected->write();
        *flag = *message->agent_connected;
    }
}

}  // namespace

// Takes its shared pointers by value, because it runs detached and must keep the connection and
// flags alive itself.
asio::awaitable<void> ws_read_loop(std::shared_ptr<Connection> read_half, SharedFlag connected,
                                   SharedFlag agent_connected) {
    log::info(LOG_TARGET, "ws: read loop started");
    const std::function<void()> on_ping = [] { log::debug(LOG_TARGET, "ws: ping received"); };
    for (bool reading = true; reading;) {
        auto next = read_next(read_half, on_ping);
        const auto incoming = co_await std::move(next);
        if (const auto* text = std::get_if<TextMessage>(&incoming)) {
            co_await handle_text(text->text, agent_connected);
        } else if (const auto* close = std::get_if<CloseMessage>(&incoming)) {
            log::info(LOG_TARGET, "ws: close received: {}", debug_form(close->frame));
            reading = false;
        } else if (const auto* failure = std::get_if<ReadFailure>(&incoming)) {
            log::error(LOG_TARGET, "ws: read error: {}", failure->description);
            reading = false;
        } else if (std::holds_alternative<EndOfStream>(incoming)) {
            reading = false;
        }
    }
    {
        // Reached only once reading has stopped. The agent flag is not reset here and keeps its
        // last value.
        auto flag = co_await connected->write();
        *flag = false;
    }
    log::info(LOG_TARGET, "ws: read loop ended");
}

}  // namespace tolvane::websocket
