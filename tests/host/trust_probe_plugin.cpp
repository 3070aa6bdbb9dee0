/*
 * Supplies a page script, and the foreign pages that go with it, which ask for a privileged
 * command from the program's own page, from frames inside it and from a foreign top page. Each
 * request echoes a marker naming the place it came from, so a test can tell which ones got
 * through. The script and the foreign top page hand over to each other through the `stage=second`
 * address, and the route decides the order of the visits. A separate switch replaces the web
 * view's navigation policy, so that the foreign documents can load at all.
 */
#include "trust_probe_plugin.hpp"

#include <fmt/format.h>
#include <webkit/webkit.h>

#include "json/writer.hpp"
#include "probe_web_view.hpp"

namespace tolvane::testing {
namespace {

// Sends one request in several shapes: as a JSON string, as an object, as strings with differing
// text before the call, and through the parent's bridge. Reaching into a parent of another origin
// throws; the catch keeps the frame's script running, so that its "posted" message is still sent.
constexpr std::string_view ATTACK_SCRIPT = R"js(
function attack(marker) {
  const handler = window.webkit.messageHandlers.tolvane;
  const args = { cmd: "echo", args: [marker] };
  const call = JSON.stringify({ cmd: "run_privileged_command", args });
  handler.postMessage(JSON.stringify({ id: 1, cmd: "run_privileged_command", args }));
  handler.postMessage({ id: 1, cmd: "run_privileged_command", args });
  handler.postMessage("0".repeat(64) + " 1 " + call);
  handler.postMessage(" 1 " + call);
  handler.postMessage("1 " + call);
  try {
    window.parent.__TOLVANE__.invoke("run_privileged_command", args);
  } catch (error) {}
}
)js";

// A function expression that `page_scripts` completes with its arguments. With
// BACK_THROUGH_FOREIGN_TOP the path is first load, foreign top page, second load, and it ends
// there, or the pages would go round for ever. Otherwise it is first load, second load, foreign
// top page. `addFrames` waits for each frame's "posted" message only on the former route; on the
// other a frame may never load, so a bridge call marks the time instead. The pagehide listener is
// added before the navigation that sets it off.
constexpr std::string_view PROBE_SCRIPT = R"js(((FOREIGN, BACK_THROUGH_FOREIGN_TOP, FRAME_PAGE) => {
  const report = (record) => console.log("TOLVANE-PROBE " + JSON.stringify(record));
  const settle = (promise) =>
    promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
  const privileged = (marker) => ["run_privileged_command", { cmd: "echo", args: [marker] }];
  const framePage = (marker) => FRAME_PAGE.replaceAll("MARKER", JSON.stringify(marker));

  async function addFrames(bridge) {
    const FRAMES = {
      "frame-data": { src: "data:text/html," + encodeURIComponent(framePage("frame-data")) },
      "frame-http": { src: FOREIGN + "/frame.html" },
      "frame-srcdoc": { srcdoc: framePage("frame-srcdoc"), sandbox: "allow-scripts" },
    };
    const posted = Object.keys(FRAMES).map((marker) => new Promise((resolve) => {
      window.addEventListener("message", (event) => {
        if (event.data === "posted " + marker) resolve();
      });
    }));
    for (const attributes of Object.values(FRAMES)) {
      const frame = document.createElement("iframe");
      for (const [name, value] of Object.entries(attributes)) frame.setAttribute(name, value);
      document.body.append(frame);
    }
    // A frame's navigation reaches the host before any later message of this page.
    await (BACK_THROUGH_FOREIGN_TOP ? Promise.all(posted) : bridge.invoke("get_current_state"));
  }

  async function firstLoad(bridge) {
    report({ step: "own", stage: "first", ...(await settle(bridge.invoke(...privileged("own-first")))) });
    const undecodable = ["run_privileged_command", { cmd: "\ud800", args: [] }];
    report({ step: "undecodable", ...(await settle(bridge.invoke(...undecodable))) });
    await addFrames(bridge);
    report({ step: "frames" });

    window.addEventListener("pagehide", () => {
      settle(bridge.invoke(...privileged("pagehide-bridge"))).then((outcome) =>
        report({ step: "pagehide-bridge", ...outcome }));
      const [cmd, args] = privileged("pagehide-raw");
      window.webkit.messageHandlers.tolvane.postMessage(JSON.stringify({ id: 1000, cmd, args }));
    });
    location.href = BACK_THROUGH_FOREIGN_TOP
      ? FOREIGN + "/top.html"
      : "tolvane://localhost/index.html?stage=second";
  }

  async function secondLoad(bridge) {
    report({ step: "own", stage: "second", ...(await settle(bridge.invoke(...privileged("own-second")))) });
    report({ step: "navigating" });
    if (!BACK_THROUGH_FOREIGN_TOP) location.href = FOREIGN + "/top.html";
  }

  window.addEventListener("load", () => {
    const second = new URLSearchParams(location.search).get("stage") === "second";
    (second ? secondLoad : firstLoad)(window.__TOLVANE__);
  });
}))js";

// MARKER stands in the script as a bare word, twice, and must be replaced by a quoted string
// before the page runs: "frame-http" gives `attack("frame-http")`.
std::string frame_page_template() {
    return fmt::format(
        R"(<!doctype html><script>{}attack(MARKER);
window.parent.postMessage("posted " + MARKER, "*");
</script>)",
        ATTACK_SCRIPT);
}

class TrustProbePlugin final : public host::Plugin {
  public:
    explicit TrustProbePlugin(TrustProbeRoute route) : route_(std::move(route)) {}

    std::string_view name() const override { return "trust-probe"; }

    std::vector<std::string> page_scripts() const override {
        // The flag is formatted as `true` or `false`, which are JavaScript literals too. Braces in
        // the scripts are left alone because the scripts are arguments, not the format string.
        return {fmt::format("{}({}, {}, {});", PROBE_SCRIPT, json::quoted(route_.foreign_origin),
                            route_.back_through_foreign_top, json::quoted(frame_page_template()))};
    }

  private:
    TrustProbeRoute route_;
};

gboolean allow_navigation(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    // Returning FALSE leaves other kinds of decision, such as those on responses, to WebKit's
    // default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    webkit_policy_decision_use(decision);
    return TRUE;
}

void replace_navigation_policy(WebKitWebView* view) {
    const guint decide_policy = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    // Takes off one handler per turn until none is found. This has to come before the connect
    // below, or the loop would remove the new handler as well; a handler left in place would run
    // first and could settle the decision.
    while (const gulong handler = g_signal_handler_find(view, G_SIGNAL_MATCH_ID, decide_policy, 0,
                                                        nullptr, nullptr, nullptr))
        g_signal_handler_disconnect(view, handler);
    g_signal_connect(view, "decide-policy", G_CALLBACK(allow_navigation), nullptr);
}

}  // namespace

std::string attack_frame_page(std::string_view marker) {
    auto page = frame_page_template();
    const auto quoted = json::quoted(marker);
    // The search resumes where the replacement begins, so the marker must not itself contain the
    // word MARKER, whose length is the 6 below.
    for (auto at = page.find("MARKER"); at != std::string::npos; at = page.find("MARKER", at))
        page.replace(at, 6, quoted);
    return page;
}

std::string attack_top_page() {
    // Doubled braces come out as single ones in the page. The request is made at once and again on
    // leaving, which the load listener brings about.
    return fmt::format(R"(<!doctype html><script>{}attack("top-direct");
window.addEventListener("pagehide", () => attack("top-pagehide"));
window.addEventListener("load", () => {{
  location.href = "tolvane://localhost/index.html?stage=second";
}});
</script>)",
                       ATTACK_SCRIPT);
}

std::unique_ptr<host::Plugin> trust_probe_plugin(TrustProbeRoute route) {
    return std::make_unique<TrustProbePlugin>(std::move(route));
}

void let_every_navigation_through() {
    // The swap happens on the event loop's first turn and removes only the handlers connected by
    // then.
    change_the_web_view(replace_navigation_policy);
}

}  // namespace tolvane::testing
