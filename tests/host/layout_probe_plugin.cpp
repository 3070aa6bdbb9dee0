#include "layout_probe_plugin.hpp"

#include <fmt/format.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace tolvane::testing {
namespace {

constexpr std::string_view PROBE_SCRIPT = R"js(
const report = (record) => console.log("TOLVANE-PROBE " + JSON.stringify(record));
const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
const tabs = () => [...document.querySelectorAll("[role=tab]")];

async function openTab(label) {
  tabs().find((tab) => tab.textContent.startsWith(label)).click();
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

window.addEventListener("load", async () => {
  const shown = longTextReport();
  const deadline = Date.now() + 30000;
  while (tabs().length === 0 && Date.now() < deadline) {
    window.__TOLVANE_IPC__.emit("diagnostic-report", JSON.stringify(shown));
    await frame();
  }
  report({ step: "layout", ...(await measure()) });
});
)js";

/// The module's text as a classic script: its exports become plain declarations.
std::string without_exports(const std::filesystem::path& module) {
    std::ifstream in(module);
    if (!in)
        throw std::runtime_error("cannot read " + module.string());
    std::ostringstream text;
    text << in.rdbuf();
    static const std::regex EXPORT("^export ", std::regex::multiline);
    return std::regex_replace(text.str(), EXPORT, "");
}

class LayoutProbePlugin final : public host::Plugin {
  public:
    explicit LayoutProbePlugin(std::string reports) : reports_(std::move(reports)) {}

    std::string_view name() const override { return "layout-probe"; }

    std::vector<std::string> page_scripts() const override {
        return {fmt::format("(() => {{\n{}\n{}\n}})();", reports_, PROBE_SCRIPT)};
    }

  private:
    std::string reports_;
};

}  // namespace

std::unique_ptr<host::Plugin> layout_probe_plugin(const std::filesystem::path& reports) {
    return std::make_unique<LayoutProbePlugin>(without_exports(reports));
}

}  // namespace tolvane::testing
