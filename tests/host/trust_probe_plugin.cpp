#include "trust_probe_plugin.hpp"

#include <fmt/format.h>

#include "json/writer.hpp"

namespace tolvane::testing {
namespace {

constexpr std::string_view ATTACK_PAGE = R"html(<!doctype html><script>
const marker = MARKER;
const handler = window.webkit.messageHandlers.tolvane;
const args = { cmd: "echo", args: [marker] };
const call = JSON.stringify({ cmd: "run_privileged_command", args });
handler.postMessage(JSON.stringify({ id: 1, cmd: "run_privileged_command", args }));
handler.postMessage("0".repeat(64) + " 1 " + call);
handler.postMessage(" 1 " + call);
handler.postMessage("1 " + call);
try {
  window.parent.__TOLVANE__.invoke("run_privileged_command", args);
} catch (error) {}
window.parent.postMessage("posted " + marker, "*");
</script>)html";

constexpr std::string_view PROBE_SCRIPT = R"js(((FOREIGN, ATTACK) => {
  const report = (record) => console.log("TOLVANE-PROBE " + JSON.stringify(record));
  const settle = (promise) =>
    promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
  const privileged = (marker) => ["run_privileged_command", { cmd: "echo", args: [marker] }];
  const attack = (marker) => ATTACK.replace("MARKER", JSON.stringify(marker));

  async function firstLoad(bridge) {
    report({ step: "own", stage: "first", ...(await settle(bridge.invoke(...privileged("own-first")))) });
    const undecodable = ["run_privileged_command", { cmd: "\ud800", args: [] }];
    report({ step: "undecodable", ...(await settle(bridge.invoke(...undecodable))) });

    const FRAMES = {
      "frame-data": { src: "data:text/html," + encodeURIComponent(attack("frame-data")) },
      "frame-http": { src: FOREIGN + "/frame.html" },
      "frame-srcdoc": { srcdoc: attack("frame-srcdoc"), sandbox: "allow-scripts" },
    };
    const settled = Object.keys(FRAMES).map((marker) => new Promise((resolve) => {
      const done = (how) => {
        report({ step: "frame", marker, how });
        resolve();
      };
      window.addEventListener("message", (event) => {
        if (event.data === "posted " + marker) done("posted");
      });
      const frame = document.createElement("iframe");
      for (const [name, value] of Object.entries(FRAMES[marker])) frame.setAttribute(name, value);
      frame.addEventListener("load", () => done("loaded"), { once: true });
      document.body.append(frame);
    }));
    await Promise.all(settled);
    report({ step: "frames" });

    window.addEventListener("pagehide", () => {
      bridge.invoke(...privileged("pagehide-bridge"));
      const [cmd, args] = privileged("pagehide-raw");
      window.webkit.messageHandlers.tolvane.postMessage(JSON.stringify({ id: 1000, cmd, args }));
    });
    location.href = "tolvane://localhost/index.html?stage=second";
  }

  async function secondLoad(bridge) {
    report({ step: "own", stage: "second", ...(await settle(bridge.invoke(...privileged("own-second")))) });
    report({ step: "navigating" });
    location.href = FOREIGN + "/top.html";
  }

  window.addEventListener("load", () => {
    const second = new URLSearchParams(location.search).get("stage") === "second";
    (second ? secondLoad : firstLoad)(window.__TOLVANE__);
  });
}))js";

class TrustProbePlugin final : public host::Plugin {
  public:
    explicit TrustProbePlugin(std::string foreign_origin)
        : foreign_origin_(std::move(foreign_origin)) {}

    std::string_view name() const override { return "trust-probe"; }

    std::vector<std::string> page_scripts() const override {
        return {fmt::format("{}({}, {});", PROBE_SCRIPT, json::quoted(foreign_origin_),
                            json::quoted(ATTACK_PAGE))};
    }

  private:
    std::string foreign_origin_;
};

}  // namespace

std::string attack_page(std::string_view marker) {
    std::string page(ATTACK_PAGE);
    page.replace(page.find("MARKER"), 6, json::quoted(marker));
    return page;
}

std::unique_ptr<host::Plugin> trust_probe_plugin(std::string foreign_origin) {
    return std::make_unique<TrustProbePlugin>(std::move(foreign_origin));
}

}  // namespace tolvane::testing
