/*
 * Builds one classic script with which a page measures its own layout, and wraps it in a plugin
 * for the host. `probe_prelude` reads the fixture modules from disk, strips their exports and adds
 * small helpers. The plugin then puts that text, the window width and the probe's own code into a
 * single function scope, in that order, because the later parts use the names of the earlier ones.
 * In the page, work starts at the load event: show a report, measure it, write the result to the
 * console as a record.
 */
#include "layout_probe_plugin.hpp"

#include <fmt/format.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace tolvane::testing {
namespace {

// Has to run before the load event, or its listener would wait in vain, and needs
// `window.__TOLVANE__` to exist by then. `show` clears `runsReportArrived` before it emits, and
// the listener skips reports marked `fromProbe`, so the flag tells of another report that came in
// since. `measureTabs` then gives up with null, and `measuredWhole` discards that value and starts
// over. Tab labels lose their trailing count: "Warnings3" becomes "Warnings". `keyPressed` is
// called before the "posed" record is written, so a key sent on reading that record finds its
// listener.
constexpr std::string_view PROBE_SCRIPT = R"js(
// The run's own report, which may come in meanwhile, lacks some of the probe's tabs.
async function openTab(label) {
  tabs()
    .find((tab) => tab.textContent.startsWith(label))
    ?.click();
  await frame();
  return document.querySelector("[role=tabpanel]");
}

function serviceRows() {
  return [...document.querySelectorAll("tr[data-row]")].map((row) => ({
    height: row.getBoundingClientRect().height,
    cells: [...row.cells].map((cell) => ({
      cut: cell.firstElementChild.scrollWidth > cell.firstElementChild.clientWidth,
      whole: cell.title === cell.textContent && cell.title.endsWith("WWWW"),
    })),
  }));
}

function sortHead() {
  const button = document.querySelector("th button");
  const text = document.createRange();
  text.selectNodeContents(button);
  const letters = text.getBoundingClientRect();
  const ring = button.getBoundingClientRect();
  return {
    fromHeadsEdge: letters.left - button.closest("th").getBoundingClientRect().left,
    inside: Math.min(letters.left - ring.left, ring.right - letters.right),
  };
}

async function measure() {
  const found = {
    tables: {},
    mono: getComputedStyle(document.querySelector("[data-testid=support-code]")).fontFamily,
  };
  for (const label of ["Hardware", "Network", "Services", "Printing"]) {
    const panel = await openTab(label);
    found.tables[label] = [...panel.querySelectorAll("table")].map((table) => ({
      inside: table.parentElement.scrollWidth,
      visible: table.parentElement.clientWidth,
    }));
    if (label === "Services") {
      found.serviceRows = serviceRows();
      found.sortHead = sortHead();
    }
  }
  return found;
}

// Shows `shown` as the run's report: again until the page shows it, since the page listens only
// once it has started, and until the Hardware tab holds its first device.
async function show(shown) {
  const device = shown.hardware.pci_devices[0].device;
  const deadline = Date.now() + 30000;
  runsReportArrived = false;
  while (Date.now() < deadline) {
    window.__TOLVANE_IPC__.emit("diagnostic-report", JSON.stringify({ ...shown, fromProbe: true }));
    await frame();
    if (tabs().length === 0) continue;
    const panel = await openTab("Hardware");
    if ([...panel.querySelectorAll("td")].some((cell) => cell.textContent === device)) return;
  }
}

const keyPressed = (key) =>
  new Promise((resolve) => {
    const listener = (event) => {
      if (event.key !== key) return;
      event.preventDefault();
      window.removeEventListener("keydown", listener, true);
      resolve();
    };
    window.addEventListener("keydown", listener, true);
  });

// The run's own report, let through after the collection's time limit for the held launchctl,
// replaces the probe's: a round it cut into is measured again, and a pose shows the probe's anew.
let runsReportArrived = false;
window.__TOLVANE__.listen("diagnostic-report", (event) => {
  if (!event.payload.fromProbe) runsReportArrived = true;
});

/** What `measure` finds of `shown`, once no other report came in while it measured. */
async function measuredWhole(shown, measure) {
  for (;;) {
    await show(shown);
    const found = await measure();
    if (!runsReportArrived) return found;
  }
}

// Opens every failed unit of the Services tab, so that their full descriptions are measured too.
async function openFailedUnits(panel) {
  for (const row of panel.querySelectorAll("[data-testid=failed-unit] [aria-expanded=false]")) {
    row.click();
    await frame();
  }
}

// Every tab of the report shown at the window's `width`: the identifiers and where they broke, the
// data tables' values and boxes, where the warnings start and whether the page is wider than the
// window.
async function measureTabs(width, name) {
  const tables = [];
  const tabRounds = [];
  for (const label of tabs().map((tab) => tab.textContent.replace(/\d+$/, ""))) {
    const panel = await openTab(label);
    await openFailedUnits(panel);
    // Measured again in whole (measuredWhole): the panel may be the run's own report's.
    if (runsReportArrived) return null;
    const { checked, broken, forbidden } = identifierBreaks(panel);
    tabRounds.push({
      tab: label,
      checked,
      broken,
      forbidden,
      overflow: document.documentElement.scrollWidth - window.innerWidth,
      messageStarts: label === "Warnings" ? messageStarts(panel) : [],
    });
    if (panel.querySelector("table")) tables.push(...valueLines(panel));
  }
  const usual = brokenIdentifiers(tables, width);
  return { step: "lines", width, report: name, tables, tabs: tabRounds, ...usual };
}

// Measures every tab of both reports at the window's width, then shows every tab of both reports
// in turn, each until F8 is pressed.
async function measureLines() {
  const width = window.innerWidth;
  const REPORTS = [["ordinary", ordinaryReport()], ["crowded", crowdedReport()]];
  for (const [name, shown] of REPORTS) {
    report(await measuredWhole(shown, () => measureTabs(width, name)));
  }
  for (const [name, shown] of REPORTS) {
    await show(shown);
    for (const label of tabs().map((tab) => tab.textContent.replace(/\d+$/, ""))) {
      if (runsReportArrived) await show(shown);
      const panel = await openTab(label);
      await openFailedUnits(panel);
      // The tab's longest table, or its top.
      const byRows = [...panel.querySelectorAll("table")];
      byRows.sort((a, b) => b.rows.length - a.rows.length);
      (byRows[0] ?? panel).scrollIntoView();
      // Until the window has drawn it: the page's frames run ahead of the window's.
      for (let i = 0; i < 3; ++i) await frame();
      const shownUntil = keyPressed("F8");
      report({ step: "posed", width, report: name, tab: label });
      await shownUntil;
    }
  }
}

window.addEventListener("load", async () => {
  await show(longTextReport());
  report({ step: "layout", ...(await measure()) });
  if (LINES_WIDTH === null) return;
  while (window.innerWidth !== LINES_WIDTH)
    await new Promise((resolve) => window.addEventListener("resize", resolve, { once: true }));
  await measureLines();
});
)js";

/// The module's text as a classic script: its exports become plain declarations.
std::string without_exports(const std::filesystem::path& module) {
    std::ifstream in(module);
    // Without this check an unreadable module would count as an empty text, and the probe would
    // fail only later, in the page, on an undefined function.
    if (!in)
        throw std::runtime_error("cannot read " + module.string());
    std::ostringstream text;
    text << in.rdbuf();
    // With `multiline`, `^` matches at the start of every line, so "export const A = 1;" becomes
    // "const A = 1;", while an indented `export` stays. A classic script with an `export` left in
    // it does not parse, and none of it runs. `import` lines are not removed, so the modules must
    // do without them.
    static const std::regex EXPORT("^export ", std::regex::multiline);
    return std::regex_replace(text.str(), EXPORT, "");
}

class LayoutProbePlugin final : public host::Plugin {
  public:
    LayoutProbePlugin(std::string fixtures, std::optional<int> lines_width)
        : fixtures_(std::move(fixtures)), lines_width_(lines_width) {}

    std::string_view name() const override { return "layout-probe"; }

    std::vector<std::string> page_scripts() const override {
        // A width of 1024 gives `const LINES_WIDTH = 1024;`, no width gives `null`, at which the
        // script stops after its "layout" record.
        const auto width = lines_width_ ? std::to_string(*lines_width_) : "null";
        // Only the format string's own doubled braces turn into single ones; the JavaScript goes
        // in as arguments, so its braces stay as they are. The arrow function keeps the probe's
        // names, such as `report` and `frame`, out of the page's global scope.
        return {fmt::format("(() => {{\n{}\nconst LINES_WIDTH = {};\n{}\n}})();", fixtures_, width,
                            PROBE_SCRIPT)};
    }

  private:
    // The text made by `probe_prelude`, not a path.
    std::string fixtures_;
    std::optional<int> lines_width_;
};

}  // namespace

std::string probe_prelude(const std::filesystem::path& fixtures) {
    static constexpr std::string_view HELPERS = R"js(
const report = (record) => console.log("TOLVANE-PROBE " + JSON.stringify(record));
const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
const tabs = () => [...document.querySelectorAll("[role=tab]")];
)js";
    // The exports are stripped from each file before the texts are joined. All three share one
    // scope, so a `const` declared in two of them would keep the whole script from parsing.
    return without_exports(fixtures / "report.js") + without_exports(fixtures / "valueLines.js") +
           std::string(HELPERS);
}

// Reads the fixtures at once, so an unreadable file throws here and not when the page scripts are
// asked for.
std::unique_ptr<host::Plugin> layout_probe_plugin(const std::filesystem::path& fixtures,
                                                  std::optional<int> lines_width) {
    return std::make_unique<LayoutProbePlugin>(probe_prelude(fixtures), lines_width);
}

}  // namespace tolvane::testing
