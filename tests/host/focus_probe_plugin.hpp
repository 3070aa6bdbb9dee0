/// A host module for tests only: the page, in the window's own web view, shows a sample report on
/// one tab and reports each move of the keyboard focus, on the console as a line
/// "TOLVANE-PROBE <json>" (the prefix of probe_plugin.hpp).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/plugin.hpp"

namespace tolvane::testing {

/// With the page tests' `fixtures`: the page is handed `sampleReport()` as the run's report, opens
/// the tab whose trigger starts with `tab`, leaves nothing focused and reports {"step":"ready"}.
/// From then on each move of the focus is reported as {"step":"focus"} with `count` (1, 2, ...)
/// and `at`: the focused element's role (or tag) and text, as "button:Name", or null once the
/// focus has left the page.
std::unique_ptr<host::Plugin> focus_probe_plugin(const std::filesystem::path& fixtures,
                                                 std::string tab);

}  // namespace tolvane::testing
