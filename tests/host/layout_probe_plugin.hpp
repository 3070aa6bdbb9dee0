/// A host module for tests only: the page, in the window's own web view, shows a report of long
/// unbroken texts and reports how its tables and theme come out, on the console as a line
/// "TOLVANE-PROBE <json>" (the prefix of probe_plugin.hpp).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "host/plugin.hpp"

namespace tolvane::testing {

/// The start of a probe's page script: the page tests' fixtures in `fixtures` (the modules
/// report.js and valueLines.js) as one classic script that declares their functions, and the
/// probes' own `report(record)`, `frame()` and `tabs()`.
std::string probe_prelude(const std::filesystem::path& fixtures);

/// With the page tests' `fixtures`: the page is handed `longTextReport()` as the run's report
/// (again until it shows it, since the page listens only once it has started). Then it reports
/// {"step":"layout"} with `tables` (per tab, the widths inside and visible of each table's box),
/// `serviceRows` (height, and whether each value is cut and whole in the tooltip), `mono` (the
/// support code's font family) and `sortHead` (where the text of a sort header's button sits, from
/// the head's edge, and how far inside the button). Given a `lines_width`, once the window is that
/// wide, for `ordinaryReport()` and `crowdedReport()` in turn, it reports
/// {"step":"lines"} with `width`, `report` ("ordinary" or "crowded"), `tables` (`valueLines` of
/// every tab's tables), `checked` and `broken` (`brokenIdentifiers`) and `tabs`: for each tab, the
/// `identifierBreaks` of its panel (failed units opened), its `overflow` (how much wider the page
/// is than the window) and its `messageStarts`. Then it shows every tab of each report in turn,
/// reporting {"step":"posed"} with `width`, `report` and `tab` and holding each until F8 is
/// pressed.
std::unique_ptr<host::Plugin> layout_probe_plugin(const std::filesystem::path& fixtures,
                                                  std::optional<int> lines_width);

}  // namespace tolvane::testing
