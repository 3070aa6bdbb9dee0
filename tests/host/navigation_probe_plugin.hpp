/// A host module for tests only: a page that starts a navigation the web view abandons before
/// showing its document, then calls the host, and reports on the console as lines
/// "TOLVANE-PROBE <json>" (the prefix of probe_plugin.hpp).
#pragma once

#include <memory>
#include <string_view>

#include "host/plugin.hpp"

namespace tolvane::testing {

/// An app-local address whose answer (the page, typed by the path's extension as
/// "application/octet-stream") the web view does not show, so its load fails before it commits.
inline constexpr std::string_view UNSHOWN_ADDRESS = "tolvane://localhost/report.bin";

/// Once the page has loaded, reports {"step":"loaded","url":...} and goes to `UNSHOWN_ADDRESS`.
/// Told that a load failed, reports {"step":"load-failed","uri":...,"error":...}, then calls
/// `get_current_state` and reports {"step":"after-failed-load"} with the call's outcome.
std::unique_ptr<host::Plugin> navigation_probe_plugin();

/// For a test program only: tells the page shown of each load of the window's web view that
/// fails, by the event "tolvane-probe-load-failed" on its window with {uri, error}. Call before
/// the event loop runs.
void tell_the_page_of_failed_loads();

}  // namespace tolvane::testing
