/// The printing section: the CUPS spooler, its printers, the default printer and recent log
/// problems.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "collectors/report.hpp"

namespace tolvane::collectors {

/// Where the printing section looks; the defaults are the system's own places.
struct PrintingSources {
    /// Folder of the per-printer PPD files, "<name>.ppd".
    std::filesystem::path ppd_dir = "/etc/cups/ppd";
    /// Error logs, in order of preference.
    std::vector<std::filesystem::path> error_logs = {"/var/log/cups/error_log",
                                                     "/var/log/cups/error.log"};
    /// Bound on each CUPS connection, so a server that never answers cannot stall the section.
    std::chrono::milliseconds cups_time_limit = std::chrono::seconds{5};
};

/// The printing section of the report, from the system's CUPS server and files.
PrintingInfo collect_printing();

/// The printing section, reading the given places.
PrintingInfo collect_printing(const PrintingSources& sources);

}  // namespace tolvane::collectors
