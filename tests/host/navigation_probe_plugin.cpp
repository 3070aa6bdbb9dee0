/*
 * Sends a page to an address whose load fails and reports from inside that page what still works.
 * The page script sets the location at the load event; a signal handler on the native side catches
 * the failure and passes it back into the page as a DOM event, whose listener then calls the host.
 * Script and handler meet in the event's name, which must be the same in both.
 */
#include "navigation_probe_plugin.hpp"

#include <fmt/format.h>
#include <webkit/webkit.h>

#include "json/writer.hpp"
#include "probe_web_view.hpp"

namespace tolvane::testing {
namespace {

// `settle` turns a rejection into a value, so the "after-failed-load" record is written whether
// the call succeeds or fails.
constexpr std::string_view PROBE_SCRIPT = R"js(((UNSHOWN) => {
  const report = (record) => console.log("TOLVANE-PROBE " + JSON.stringify(record));
  const settle = (promise) =>
    promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));

  window.addEventListener("tolvane-probe-load-failed", async (event) => {
    report({ step: "load-failed", ...event.detail });
    const state = await settle(window.__TOLVANE__.invoke("get_current_state"));
    report({ step: "after-failed-load", ok: state.ok, error: state.error });
  });
  window.addEventListener("load", () => {
    report({ step: "loaded", url: location.href });
    location.href = UNSHOWN;
  });
}))js";

class NavigationProbePlugin final : public host::Plugin {
  public:
    std::string_view name() const override { return "navigation-probe"; }

    std::vector<std::string> page_scripts() const override {
        return {fmt::format("{}({});", PROBE_SCRIPT, json::quoted(UNSHOWN_ADDRESS))};
    }
};

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    const auto script = fmt::format(
        R"(window.dispatchEvent(new CustomEvent("tolvane-probe-load-failed", {{ detail: {{ )"
        R"(uri: {}, error: {} }} }}));)",
        json::quoted(uri), json::quoted(error->message));
    // Length -1 marks a null-terminated script, and the null world is the page's own, where the
    // listener lives.
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return FALSE;  // the web view handles the failure as it would without the probe
}

}  // namespace

std::unique_ptr<host::Plugin> navigation_probe_plugin() {
    return std::make_unique<NavigationProbePlugin>();
}

void tell_the_page_of_failed_loads() {
    change_the_web_view([](WebKitWebView* view) {
        g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    });
}

}  // namespace tolvane::testing
