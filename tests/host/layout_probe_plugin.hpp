/// A host module for tests only: the page, in the window's own web view, shows a report of long
/// unbroken texts and reports how its tables and theme come out, on the console as a line
/// "TOLVANE-PROBE <json>" (the prefix of probe_plugin.hpp).
#pragma once

#include <filesystem>
#include <memory>

#include "host/plugin.hpp"

namespace tolvane::testing {

/// `reports` is the page tests' module of sample reports, whose `longTextReport()` the page is
/// handed as the run's report (again until it shows it, since the page listens only once it has
/// started). Then it reports {"step":"layout"} with `tables` (per tab, the widths inside and
/// visible of each table's box), `serviceRows` (height, and whether each value is cut and whole
/// in the tooltip), `mono` (the support code's font family) and `sortHead` (where the text of a
/// sort header's button sits, from the head's edge, and how far inside the button).
std::unique_ptr<host::Plugin> layout_probe_plugin(const std::filesystem::path& reports);

}  // namespace tolvane::testing
