/*
 * Turns the run's records into JSON texts, owns the two process-wide cells and announces changes
 * to the page. A status goes into the shared state first and out as an event second, built from
 * the same local copy. Errors are only sent on, with nothing stored here.
 */
#include "app/app_state.hpp"

#include "json/object_writer.hpp"

namespace tolvane::app {

std::string serialize_status_payload(const RunStatus& status) {
    std::string out;
    json::ObjectWriter object(out);
    json::write_string_field(object, "phase", status.phase);
    json::write_string_field(object, "message", status.message);
    object.end();
    return out;
}

std::string serialize_session_payload(const SessionInfo& session) {
    std::string out;
    json::ObjectWriter object(out);
    json::write_string_field(object, "code", session.code);
    json::write_bool_field(object, "connected", session.connected);
    object.end();
    return out;
}

std::string serialize_connection_status(const ConnectionStatus& status) {
    std::string out;
    json::ObjectWriter object(out);
    json::write_bool_field(object, "connected", status.connected);
    json::write_string_field(object, "code", status.code);
    json::write_bool_field(object, "agent_connected", status.agent_connected);
    object.end();
    return out;
}

std::string serialize_error_payload(const ErrorPayload& error) {
    std::string out;
    json::ObjectWriter object(out);
    json::write_string_field(object, "message", error.message);
    object.end();
    return out;
}

AppStateCell& init_app_state() {
    // A function-local static is built on the first call, so code running during another file's
    // static initialisation can call this without depending on link order.
    static AppStateCell cell;
    return cell;
}

const WsClientCell& init_ws_client_cell() {
    static const WsClientCell cell = std::make_shared<WsClientCell::element_type>();
    return cell;
}

asio::awaitable<void> emit_status(AppHandle& app, std::string_view phase,
                                  std::string_view message) {
    // Both views are copied before the wait for the lock, so the caller's text need only last
    // until this coroutine starts running.
    RunStatus status{std::string(phase), std::string(message)};
    {
        auto state = co_await APP_STATE.write();
        // Copied, not moved, because the payload below is built from `status` after the guard's
        // scope ends.
        state->status = status;
    }
    app.emit(EVENT_STATUS, serialize_status_payload(status));
}

void emit_diagnostic_error(AppHandle& app, std::string message) {
    app.emit(EVENT_ERROR, serialize_error_payload(ErrorPayload{std::move(message)}));
}

}  // namespace tolvane::app
