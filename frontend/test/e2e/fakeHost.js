// Installed in the page before its script runs: the host's bridge, answering from a recorded run.
// `window.__fakeHost.replay()` emits the events of that run to the page's subscriptions; with an
// `error`, the connection fails with it after the report.
export function installFakeHost({ report, error = null }) {
  const handlers = new Map();
  let nextId = 1;
  const emit = (event, payload) => {
    for (const handler of handlers.get(event)?.values() ?? []) handler({ event, payload });
  };
  const subscribed = () => handlers.size === 5;
  window.__TOLVANE__ = {
    async invoke(command) {
      if (command !== "get_current_state") throw `Command ${command} not found`;
      return {
        report: null,
        status: { phase: "elevation", message: "Checking privileges..." },
        session: null,
        connection_status: null,
        error: null,
      };
    },
    async listen(event, handler) {
      const id = nextId++;
      if (!handlers.has(event)) handlers.set(event, new Map());
      handlers.get(event).set(id, handler);
      return id;
    },
    async unlisten(event, id) {
      handlers.get(event)?.delete(id);
    },
  };
  window.__fakeHost = {
    subscribed,
    replay() {
      emit("diagnostic-status", { phase: "collecting", message: "Collecting diagnostics..." });
      emit("diagnostic-report", report);
      emit("diagnostic-status", {
        phase: "connecting",
        message: "Connecting to support server...",
      });
      if (error !== null) {
        emit("diagnostic-error", { message: error });
        return;
      }
      emit("diagnostic-session", { code: "K7Q2XM", connected: true });
      emit("diagnostic-status", { phase: "sending", message: "Sending diagnostics..." });
      emit("diagnostic-status", { phase: "ready", message: "Ready" });
      emit("diagnostic-connection-status", {
        connected: true,
        code: "K7Q2XM",
        agent_connected: true,
      });
    },
  };
}
