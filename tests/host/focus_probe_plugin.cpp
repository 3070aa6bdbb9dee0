/*
 * Builds a host module whose one page script opens a tab on a sample report and then reports each
 * move of the keyboard focus. The factory assembles the script as text, and the module merely
 * stores it and hands it out through page_scripts().
 */
#include "focus_probe_plugin.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "layout_probe_plugin.hpp"

namespace tolvane::testing {
namespace {

// The report is sent again each frame, for up to 30 seconds, until tabs appear. Focus is dropped
// before the listeners are added, so that blur is not counted. A focusout with a next element is
// skipped, as focusin reports that move; otherwise the timeout lets the focus settle before it is
// read.
constexpr std::string_view PROBE_SCRIPT = R"js(
let count = 0;
const focused = () => {
  const element = document.activeElement;
  if (!document.hasFocus() || !element || element === document.body) return null;
  const role = element.getAttribute("role") ?? element.tagName.toLowerCase();
  return `${role}:${element.textContent.trim().slice(0, 40)}`;
};
const moved = () => report({ step: "focus", count: ++count, at: focused() });

window.addEventListener("load", async () => {
  const shown = sampleReport();
  const deadline = Date.now() + 30000;
  while (tabs().length === 0 && Date.now() < deadline) {
    window.__TOLVANE_IPC__.emit("diagnostic-report", JSON.stringify(shown));
    await frame();
  }
  tabs().find((trigger) => trigger.textContent.startsWith(TAB)).click();
  await frame();
  document.activeElement?.blur();
  document.addEventListener("focusin", moved);
  // The page's last element losing the focus to nothing, or the web view losing it.
  document.addEventListener("focusout", (event) => event.relatedTarget ?? setTimeout(moved));
  report({ step: "ready" });
});
)js";

class FocusProbePlugin final : public host::Plugin {
  public:
    explicit FocusProbePlugin(std::string script) : script_(std::move(script)) {}

    std::string_view name() const override { return "focus-probe"; }

    std::vector<std::string> page_scripts() const override { return {script_}; }

  private:
    std::string script_;
};

}  // namespace

std::unique_ptr<host::Plugin> focus_probe_plugin(const std::filesystem::path& fixtures,
                                                 std::string tab) {
    // Dumping the tab as JSON yields a quoted, escaped script literal. Doubled braces are fmt's
    // escape for single ones; the script's own braces need none, because it is passed as an
    // argument. The enclosing function keeps these names out of the page's globals.
    return std::make_unique<FocusProbePlugin>(
        fmt::format("(() => {{\nconst TAB = {};\n{}\n{}\n}})();", nlohmann::json(tab).dump(),
                    probe_prelude(fixtures), PROBE_SCRIPT));
}

}  // namespace tolvane::testing
