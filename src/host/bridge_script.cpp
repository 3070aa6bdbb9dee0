/*
 * Holds the page's half of the bridge and builds the scripts the host runs in the page. A call
 * gets a number and waits in `pending` until a reply script brings the same number back; events
 * are matched by name against `listeners`. Replies and payloads are quoted twice, once as JSON and
 * once as a script literal, and the page undoes the second with `JSON.parse`.
 */
#include "host/bridge_script.hpp"

#include <fmt/format.h>

#include "json/writer.hpp"

namespace tolvane::host {
namespace {

// Values travel as JSON text inside a string literal and are parsed in the page, so nothing
// that reaches the page is ever run as code. The load's proof lives only in this closure.
constexpr std::string_view BRIDGE_SCRIPT = R"js(((proof) => {
  if (window.__TOLVANE__) return;
  const channel = window.webkit.messageHandlers.tolvane;
  const post = channel.postMessage.bind(channel);
  const pending = new Map();
  const listeners = new Map();
  let nextCall = 1;
  let nextHandler = 1;
  // The host counts this page's proof until the next page is shown, and a page hides before
  // that: once hidden it is being left, and its calls go nowhere. Added first and for the
  // capture phase, this listener runs before any of the page's own.
  let leaving = false;
  window.addEventListener("pagehide", () => { leaving = true; }, { capture: true });

  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      if (leaving) {
        reject("The page is being left: the call was not sent");
        return;
      }
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      try {
        post(proof + " " + id + " " + JSON.stringify({ cmd, args }));
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }

  async function listen(event, handler) {
    const id = nextHandler++;
    await invoke("plugin:event|listen", { event, handler: id });
    listeners.set(id, { event, handler });
    return id;
  }

  async function unlisten(event, id) {
    listeners.delete(id);
    await invoke("plugin:event|unlisten", { event, handler: id });
  }

  function reply(id, ok, json) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    (ok ? call.resolve : call.reject)(JSON.parse(json));
  }

  function emit(event, json) {
    const payload = JSON.parse(json);
    for (const [id, listener] of [...listeners]) {
      if (listener.event !== event) continue;
      try {
        listener.handler({ event, id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  Object.defineProperty(window, "__TOLVANE__", { value: Object.freeze({ invoke, listen, unlisten }) });
  Object.defineProperty(window, "__TOLVANE_IPC__", { value: Object.freeze({ reply, emit }) });
}))js";

}  // namespace

// The script is passed as an argument and not as the format string, so its many braces need no
// escaping. The closure is called at once with the quoted proof: `ab` gives `(...)("ab");`.
std::string bridge_script(std::string_view proof) {
    return fmt::format("{}({});", BRIDGE_SCRIPT, json::quoted(proof));
}

// For id 7 and the JSON text `[1,2]` the result is `window.__TOLVANE_IPC__?.reply(7, true,
// "[1,2]");`. The `?.` makes it do nothing on a page without the bridge, and the page ignores an
// id that is no longer pending.
std::string reply_script(std::uint64_t id, const InvokeReply& reply) {
    return fmt::format("window.__TOLVANE_IPC__?.reply({}, {}, {});", id, reply.ok,
                       json::quoted(reply.json));
}

// `payload_json` must already be valid JSON, since the page parses it before calling any listener.
// The page walks a copy of its listeners, so a handler may add or remove some meanwhile.
std::string event_script(std::string_view event, std::string_view payload_json) {
    return fmt::format("window.__TOLVANE_IPC__?.emit({}, {});", json::quoted(event),
                       json::quoted(payload_json));
}

}  // namespace tolvane::host
