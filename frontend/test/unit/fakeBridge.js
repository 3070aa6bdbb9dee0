// A stand-in for the host's injected bridge that records every call in order.

export function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/**
 * `answer` is what `get_current_state` resolves with (or a promise); `listenResult(event)`
 * may return a promise to hold or fail a subscription.
 */
export function installFakeBridge({ answer, listenResult } = {}) {
  const calls = [];
  const handlers = new Map();
  let nextId = 1;
  window.__TOLVANE__ = {
    invoke(command, args) {
      calls.push(`invoke ${command}`);
      return Promise.resolve(typeof answer === "function" ? answer(args) : answer);
    },
    async listen(event, handler) {
      calls.push(`listen ${event}`);
      const id = nextId++;
      await listenResult?.(event);
      handlers.set(event, handler);
      return id;
    },
    async unlisten(event) {
      calls.push(`unlisten ${event}`);
      handlers.delete(event);
    },
  };
  return {
    calls,
    emit(event, payload) {
      handlers.get(event)?.({ event, payload });
    },
    listening: (event) => handlers.has(event),
  };
}

export const startingSnapshot = {
  report: null,
  status: { phase: "starting", message: "Starting..." },
  session: null,
  connection_status: null,
  error: null,
};
