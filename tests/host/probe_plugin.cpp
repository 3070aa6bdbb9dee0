/*
 * Puts a script into the page that plays the part of a front end and writes what it sees to the
 * console. On load the script makes a fixed series of bridge calls, clicks two links, fetches the
 * page's own module script and then subscribes to the report event. The plugin does nothing but
 * hand over that script; the results travel back as console lines, which a test reads from the
 * program's output.
 */
#include "probe_plugin.hpp"

namespace tolvane::testing {
namespace {

// The prefix is written out here and must stay equal to PROBE_PREFIX. `settle` turns a rejection
// into a record, so a refused call does not end the load handler: "unknown" gives ok false with
// its error, and the loop goes on. Calls are awaited one by one, so their records come in table
// order. The clicks are dispatched as events because that lets ctrlKey be set. The "shown"
// listener polls every 50 ms for up to 10 s, since the event can arrive before the page has drawn
// its tabs.
constexpr std::string_view PROBE_SCRIPT = R"js((() => {
  const report = (record) => console.log("TOLVANE-PROBE " + JSON.stringify(record));
  const settle = (promise) =>
    promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
  const CALLS = {
    unknown: ["no_such_command", {}],
    wrongCase: ["Get_current_state", {}],
    trailingUnderscore: ["get_current_state_", {}],
    state: ["get_current_state", { ignored: true }],
    listen: ["plugin:event|listen", { event: "probe-event", handler: 1000 }],
    badEventName: ["plugin:event|listen", { event: "probe event", handler: 1001 }],
    setTitle: ["plugin:window|set_title", { value: "Probe" }],
    updater: ["plugin:updater|check", {}],
    notImplemented: ["plugin:app|version", {}],
    missingArgs: ["run_privileged_command", { cmd: "touch" }],
    numberInArgs: ["run_privileged_command", { cmd: "touch", args: [1] }],
    fileUrl: ["plugin:opener|open_url", { url: "file:///etc/passwd" }],
  };

  window.addEventListener("load", async () => {
    const bridge = window.__TOLVANE__;
    report({
      step: "loaded",
      url: location.href,
      title: document.title,
      rendered: document.getElementById("root").childElementCount > 0,
    });
    for (const [name, [command, args]] of Object.entries(CALLS)) {
      report({ step: "call", name, ...(await settle(bridge.invoke(command, args))) });
    }
    const LINKS = [
      ["https://example.com/new-window", { target: "_blank" }],
      ["mailto:probe@example.com", { ctrlKey: true }],
    ];
    for (const [href, { target, ctrlKey }] of LINKS) {
      const link = Object.assign(document.createElement("a"), { href, target: target ?? "" });
      document.body.append(link);
      const click = { bubbles: true, cancelable: true, button: 0, ctrlKey: ctrlKey ?? false };
      link.dispatchEvent(new MouseEvent("click", click));
      link.remove();
    }
    const script = await fetch(document.querySelector("script[type=module]").src);
    report({
      step: "fetch",
      status: script.status,
      contentType: script.headers.get("content-type"),
      allowOrigin: script.headers.get("access-control-allow-origin"),
    });
    for (const listener of ["first", "second"]) {
      await bridge.listen("diagnostic-report", (event) =>
        report({ step: "event", listener, event: event.event, payload: typeof event.payload }),
      );
    }
    // What the page shows once the run's report has arrived: the session card and the tabs.
    await bridge.listen("diagnostic-report", async (event) => {
      const tabs = () => [...document.querySelectorAll("[role=tab]")].map((tab) => tab.textContent);
      const deadline = Date.now() + 10000;
      while (tabs().length === 0 && Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      const text = document.body.textContent;
      report({
        step: "shown",
        supportCode: text.includes("Support Code"),
        tabs: tabs(),
        hostname: text.includes(event.payload.system.hostname),
      });
    });
    report({ step: "listening" });
  });
})();)js";

class ProbePlugin final : public host::Plugin {
  public:
    std::string_view name() const override { return "probe"; }
    std::vector<std::string> page_scripts() const override { return {std::string(PROBE_SCRIPT)}; }
};

}  // namespace

std::unique_ptr<host::Plugin> probe_plugin() {
    return std::make_unique<ProbePlugin>();
}

}  // namespace tolvane::testing
