/// The shared state of the one diagnostic run, its records with their JSON texts, and the
/// application events that tell the page about it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "collectors/report.hpp"
#include "runtime/async_lock.hpp"
#include "websocket/connection_status.hpp"
#include "websocket/ws_client.hpp"

namespace tolvane::app {

namespace asio = boost::asio;

inline constexpr std::string_view EVENT_STATUS = "diagnostic-status";
inline constexpr std::string_view EVENT_REPORT = "diagnostic-report";
inline constexpr std::string_view EVENT_SESSION = "diagnostic-session";
inline constexpr std::string_view EVENT_CONNECTION_STATUS = "diagnostic-connection-status";
inline constexpr std::string_view EVENT_ERROR = "diagnostic-error";

/// The run's phase and the line the page shows for it.
struct RunStatus {
    std::string phase;
    std::string message;
};

struct SessionInfo {
    std::string code;
    bool connected = false;
};

using ConnectionStatus = websocket::ConnectionStatus;

struct ErrorPayload {
    std::string message;
};

/// What the run has reached so far; a field once set is only ever replaced.
struct AppState {
    RunStatus status{"starting", "Starting..."};
    std::optional<collectors::DiagnosticReport> report;
    std::optional<SessionInfo> session;
    std::optional<std::string> error;
};

/// {"phase":...,"message":...}
std::string serialize_status_payload(const RunStatus& status);
/// {"code":...,"connected":...}
std::string serialize_session_payload(const SessionInfo& session);
/// {"connected":...,"code":...,"agent_connected":...}
std::string serialize_connection_status(const ConnectionStatus& status);
/// {"message":...}
std::string serialize_error_payload(const ErrorPayload& error);

using AppStateCell = runtime::AsyncRwLock<AppState>;
using WsClientCell = std::shared_ptr<runtime::AsyncRwLock<std::optional<websocket::WsClient>>>;

/// The cells, each created once on first use and kept until the process ends.
AppStateCell& init_app_state();
const WsClientCell& init_ws_client_cell();

/// The run state. Lock order: APP_STATE before WS_CLIENT, WS_CLIENT before any lock of the
/// client.
inline AppStateCell& APP_STATE = init_app_state();
/// The support-session client, stored once the connection is open.
inline const WsClientCell& WS_CLIENT = init_ws_client_cell();

/// Stores the new status (the lock held only for that), then emits "diagnostic-status".
asio::awaitable<void> emit_status(AppHandle& app, std::string_view phase, std::string_view message);

/// Emits "diagnostic-error" with `message`; the caller stores it in AppState first.
void emit_diagnostic_error(AppHandle& app, std::string message);

}  // namespace tolvane::app
