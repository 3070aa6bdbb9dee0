/// A host module for tests only: a script in the page that reports what the page shows of the
/// support session, on the console as "TOLVANE-PROBE <json>" lines.
#pragma once

#include <memory>

#include "host/plugin.hpp"

namespace tolvane::testing {

/// Once the page has loaded, reports {"step":"badge","text":...} each time the connection badge
/// shows another text, and {"step":"connection-status","payload":...} for each
/// "diagnostic-connection-status" event; {"step":"listening"} once subscribed.
std::unique_ptr<host::Plugin> session_probe_plugin();

}  // namespace tolvane::testing
