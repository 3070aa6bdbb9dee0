/*
 * Builds the page's snapshot in two steps: copy the fields out under the locks, then serialise the
 * copies once the locks are gone, so writers do not wait for the JSON. Parts not yet set come out
 * as null.
 */
#include "app/app_state.hpp"
#include "app/commands.hpp"
#include "app/orchestrate.hpp"
#include "json/object_writer.hpp"
#include "json/writer.hpp"

namespace tolvane::app {
namespace {

template <typename Record, typename Serialize>
void write_optional_member(json::ObjectWriter& object, std::string_view key,
                           const std::optional<Record>& record, Serialize serialize) {
    // The returned reference is the output text itself, so exactly one value must be appended
    // before the next key.
    auto& out = object.member(key);
    if (record) {
        out += serialize(*record);
    } else {
        json::append_null(out);
    }
}

}  // namespace

asio::awaitable<std::string> get_current_state() {
    std::optional<collectors::DiagnosticReport> report;
    RunStatus status;
    std::optional<SessionInfo> session;
    std::optional<ConnectionStatus> connection_status;
    std::optional<std::string> error;
    {
        // Held until the block ends, so report, status, session and error come from one moment;
        // the client's lock is taken inside it.
        auto state = co_await APP_STATE.read();
        {
            auto cell = co_await WS_CLIENT->read();
            // The cell is empty until run_session has stored a connected client.
            if (*cell) {
                auto reading = (*cell)->status();
                connection_status = co_await std::move(reading);
            }
        }
        if (state->report)
            report = clone_report(*state->report);
        status = state->status;
        session = state->session;
        error = state->error;
    }

    std::string out;
    json::ObjectWriter object(out);
    write_optional_member(object, "report", report, collectors::serialize_report);
    object.member("status") += serialize_status_payload(status);
    write_optional_member(object, "session", session, serialize_session_payload);
    write_optional_member(object, "connection_status", connection_status,
                          serialize_connection_status);
    json::write_optional_string_field(object, "error", error);
    object.end();
    co_return out;
}

}  // namespace tolvane::app
