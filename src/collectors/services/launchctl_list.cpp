/*
 * Turns each usable row of the launchctl table into a unit, copies failed ones to a second list,
 * and derives the totals from the finished lists.
 */
#include <string>

#include "collectors/services/services.hpp"
#include "text/white_space.hpp"

namespace tolvane::collectors {

ServicesInfo parse_launchctl_list(std::string_view output) {
    ServicesInfo info;
    const auto lines = text::split_lines(output);
    // Starting at 1 skips the header, and empty output simply never enters the loop.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = text::split_white_space(lines[i]);
        // Blank and short rows are dropped here, before the three fields are indexed, and do not
        // reach the counts.
        if (fields.size() < 3)
            continue;
        const std::string_view pid = fields[0];
        const std::string_view exit_status = fields[1];
        const std::string label{fields[2]};

        // A job with a process is running whatever its last exit status says.
        std::string status = "failed";
        // "412 0 a.b" is running, "- 0 a.b" is stopped, and "- 78 a.b" stays failed with "exit
        // code 78".
        if (pid != "-") {
            status = "running";
        } else if (exit_status == "0") {
            status = "stopped";
        }
        if (status == "running")
            ++info.running_count;
        if (status == "failed") {
            info.failed_units.push_back({.name = label,
                                         .status = "exit code " + std::string{exit_status},
                                         .description = "",
                                         .logs = "",
                                         .scope = "system"});
        }
        // The status is moved away here, so the comparisons above must come first.
        info.units.push_back(
            {.name = label, .status = std::move(status), .description = "", .scope = "system"});
    }
    info.total_count = info.units.size();
    info.failed_count = info.failed_units.size();
    return info;
}

}  // namespace tolvane::collectors
