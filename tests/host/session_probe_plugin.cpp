/*
 * Watches the connection badge in the page and the connection status events side by side, and
 * writes both to the console as probe records. The plugin only supplies the script.
 */
#include "session_probe_plugin.hpp"

namespace tolvane::testing {
namespace {

// `shown` starts undefined while a missing badge reads as null, so the first `watch()` reports
// even when there is no badge. After that the observer fires on changes anywhere in the body, and
// the comparison lets through only a changed text.
constexpr std::string_view SESSION_PROBE_SCRIPT = R"js((() => {
  const report = (record) => console.log("TOLVANE-PROBE " + JSON.stringify(record));
  window.addEventListener("load", async () => {
    let shown;
    const watch = () => {
      const badge = document.querySelector("[data-testid=connection-badge]");
      const text = badge ? badge.textContent.trim() : null;
      if (text !== shown) {
        shown = text;
        report({ step: "badge", text });
      }
    };
    new MutationObserver(watch).observe(document.body, {
      subtree: true,
      childList: true,
      characterData: true,
    });
    watch();
    await window.__TOLVANE__.listen("diagnostic-connection-status", (event) =>
      report({ step: "connection-status", payload: event.payload }),
    );
    report({ step: "listening" });
  });
})();)js";

class SessionProbePlugin final : public host::Plugin {
  public:
    std::string_view name() const override { return "session-probe"; }
    std::vector<std::string> page_scripts() const override {
        return {std::string(SESSION_PROBE_SCRIPT)};
    }
};

}  // namespace

std::unique_ptr<host::Plugin> session_probe_plugin() {
    return std::make_unique<SessionProbePlugin>();
}

}  // namespace tolvane::testing
