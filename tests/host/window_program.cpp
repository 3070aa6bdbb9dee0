/*
 * Builds the environment that keeps the tested program on a private display and off the network,
 * and reads the page probe's records out of its output lines. The environment joins display, data
 * folder and log settings with a second map that diverts name lookups, HTTP traffic and the system
 * bus. The probe matcher is built on the record parser, so both accept the same lines.
 */
#include "window_program.hpp"

#include <fstream>

#include "collectors/network/connectivity.hpp"
#include "probe_plugin.hpp"

namespace tolvane::testing {
namespace {

std::map<std::string, std::string> offline_environment(const TempDir& home,
                                                       const RefusingPort& proxy) {
    const auto hosts = home.path() / "hosts";
    // The stream is a temporary, so the file is closed and complete when this statement ends. The
    // address lies in a block reserved for documentation.
    std::ofstream(hosts) << "192.0.2.80 " << collectors::DNS_TEST_DOMAIN << "\n";
    // Both spellings of the proxy variables are set because clients differ in which they read;
    // curl, for one, takes http_proxy only in lower case.
    return {
        {"CARES_HOSTS", hosts.string()},
        {"http_proxy", proxy.url()},
        {"HTTP_PROXY", proxy.url()},
        {"https_proxy", proxy.url()},
        {"HTTPS_PROXY", proxy.url()},
        {"no_proxy", ""},
        {"NO_PROXY", ""},
        {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (home.path() / "no-bus").string()},
    };
}

}  // namespace

std::map<std::string, std::string> window_environment(const XvfbDisplay& display,
                                                      const TempDir& home,
                                                      const RefusingPort& proxy) {
    std::map<std::string, std::string> environment = {
        {"DISPLAY", display.name()},
        {"WAYLAND_DISPLAY", ""},
        // No accessibility bus under Xvfb: GTK's and the web process's attempts only warn.
        {"GTK_A11Y", "none"},
        {"WEBKIT_A11Y_BUS_ADDRESS", ""},
        {"GSK_RENDERER", "cairo"},
        {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
        {"XDG_DATA_HOME", (home.path() / "data").string()},
        {"XDG_CACHE_HOME", (home.path() / "cache").string()},
        {"XDG_CONFIG_HOME", (home.path() / "config").string()},
        {"TOLVANE_LOG", "info"},
        {"TOLVANE_LOG_STYLE", "never"},
    };
    // merge() moves over only keys that are not yet present, so on a clash the value set above
    // would win.
    environment.merge(offline_environment(home, proxy));
    return environment;
}

bool is_console_error(std::string_view line) {
    // Neither marker contains the other, so both must be searched for.
    return line.find("CONSOLE ERROR") != std::string_view::npos ||
           line.find("CONSOLE JS ERROR") != std::string_view::npos;
}

std::optional<nlohmann::json> probe_record(std::string_view line) {
    const auto at = line.find(PROBE_PREFIX);
    if (at == std::string_view::npos)
        return std::nullopt;
    // All text after the prefix must be one JSON value; anything else makes parse() throw.
    return nlohmann::json::parse(line.substr(at + PROBE_PREFIX.size()));
}

std::function<bool(std::string_view)> probe_step(std::string step, std::string key,
                                                 std::string value) {
    // Captures by copy, because the matcher outlives this call's parameters. An empty key skips
    // the value test. A key the record lacks makes at() throw, and a JSON number 3 does not equal
    // the string "3".
    return [=](std::string_view line) {
        const auto record = probe_record(line);
        return record && record->at("step") == step && (key.empty() || record->at(key) == value);
    };
}

}  // namespace tolvane::testing
