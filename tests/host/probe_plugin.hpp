/// A host module for tests only: a script in the page that exercises the bridge and reports
/// each result on the console as a line "TOLVANE-PROBE <json>".
#pragma once

#include <memory>

#include "host/plugin.hpp"

namespace tolvane::testing {

/// The prefix of the probe's console lines.
inline constexpr std::string_view PROBE_PREFIX = "TOLVANE-PROBE ";

/// Once the page has loaded, reports {"step":"loaded"}, then one {"step":"call"} per probe
/// call with its outcome, clicks a link with target "_blank" to https://example.com/new-window
/// and a Ctrl-click link to mailto:probe@example.com, then reports {"step":"fetch"} with the served
/// script's headers, then subscribes two listeners to "diagnostic-report" and reports
/// {"step":"listening"}; each delivery is reported as {"step":"event"}.
std::unique_ptr<host::Plugin> probe_plugin();

}  // namespace tolvane::testing
