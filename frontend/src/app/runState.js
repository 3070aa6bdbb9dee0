import { createMemo, createSignal } from "solid-js";

/** The page's view of the run: one reactive value per field, each replaced whole. */
export function createRunState() {
  const [report, setReport] = createSignal(null);
  const [sessionCode, setSessionCode] = createSignal(null);
  const [connectionStatus, setConnectionStatus] = createSignal(null);
  const [progressMessage, setProgressMessage] = createSignal("Starting...");
  const [errorMessage, setErrorMessage] = createSignal(null);
  const isLoading = createMemo(() => report() == null && !errorMessage());
  return {
    report,
    sessionCode,
    connectionStatus,
    progressMessage,
    errorMessage,
    isLoading,
    setReport: (v) => setReport(() => v),
    setSessionCode,
    setConnectionStatus: (v) => setConnectionStatus(() => v),
    setProgressMessage,
    setErrorMessage,
  };
}

const present = (v) => v !== null && v !== undefined;

function statusFromSession(session) {
  return { connected: session.connected, code: session.code, agent_connected: false };
}

/** What each application event does to the state. */
export const EVENT_HANDLERS = [
  ["diagnostic-status", (state, payload) => state.setProgressMessage(payload.message)],
  ["diagnostic-report", (state, payload) => state.setReport(payload)],
  [
    "diagnostic-session",
    (state, payload) => {
      state.setSessionCode(payload.code);
      state.setConnectionStatus(statusFromSession(payload));
    },
  ],
  ["diagnostic-connection-status", (state, payload) => state.setConnectionStatus(payload)],
  ["diagnostic-error", (state, payload) => state.setErrorMessage(payload.message)],
];

/**
 * Applies a `get_current_state` result step by step. A field the snapshot lacks is kept;
 * a step that throws leaves the earlier steps applied.
 */
export function applySnapshot(state, snapshot) {
  if (present(snapshot.report)) state.setReport(snapshot.report);
  if (present(snapshot.session)) {
    state.setSessionCode(snapshot.session.code);
    state.setConnectionStatus(
      present(snapshot.connection_status)
        ? snapshot.connection_status
        : statusFromSession(snapshot.session),
    );
  } else if (present(snapshot.connection_status)) {
    state.setConnectionStatus(snapshot.connection_status);
  }
  if (present(snapshot.error) && snapshot.error !== "") state.setErrorMessage(snapshot.error);
  state.setProgressMessage(snapshot.status.message);
}
