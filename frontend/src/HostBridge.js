// The page's only way to the native side: the bridge object the host injects at document start.

function bridge() {
  const host = window.__TOLVANE__;
  if (!host) throw new Error("The host bridge is not available");
  return host;
}

/** Calls a front-end command; resolves with its JSON result, rejects with its error value. */
export async function invoke(command, args = {}) {
  return bridge().invoke(command, args);
}

/**
 * Subscribes `handler` to an application event; it receives `{ event, payload }`.
 * Resolves, once the subscription is in place, to the function that ends it.
 */
export async function listen(event, handler) {
  const host = bridge();
  const id = await host.listen(event, handler);
  return () => host.unlisten(event, id);
}
