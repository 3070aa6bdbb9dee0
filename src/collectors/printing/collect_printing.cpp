/*
 * Gathers the printing section from the CUPS server, the local libcups and the error logs. A
 * listing that fails costs only the parts that depend on it: the printers come back empty with a
 * warning, and the other sources are still read.
 */
#include <cups/cups.h>

#include "collectors/printing/cups_destinations.hpp"
#include "collectors/printing/error_log.hpp"
#include "collectors/printing/printer_info.hpp"
#include "collectors/printing/printing.hpp"
#include "collectors/printing/user_agent.hpp"
#include "log/log.hpp"

namespace tolvane::collectors {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib::collectors::printing::cups";

std::vector<PrinterInfo> list_printers(const PrintingSources& sources) {
    const auto destinations = list_cups_destinations(sources.cups_time_limit);
    if (!destinations) {
        log::warn(LOG_TARGET, "printing: failed to get CUPS destinations: {}",
                  destinations.error());
        return {};
    }
    std::vector<PrinterInfo> printers;
    for (const CupsDestination& destination : *destinations) {
        printers.push_back(printer_info(destination, sources.ppd_dir));
    }
    return printers;
}

}  // namespace

PrintingInfo collect_printing() {
    return collect_printing(PrintingSources{});
}

PrintingInfo collect_printing(const PrintingSources& sources) {
    PrintingInfo info;
    // A spooler that runs but has no destination counts as not running.
    info.spooler_running = list_cups_destinations(sources.cups_time_limit).has_value();
    // Taken from the user-agent text of the libcups in this process, without asking the server.
    info.spooler_version = spooler_version_from_user_agent(cupsUserAgent());
    // A fresh request, like the test above and the default below: with a silent server each of the
    // three can use up its own time limit.
    info.printers = list_printers(sources);
    info.default_printer = cups_default_destination(sources.cups_time_limit);
    info.recent_errors = read_recent_cups_errors(sources.error_logs);
    return info;
}

}  // namespace tolvane::collectors
