/// A printer of the report, from its CUPS destination.
#pragma once

#include <filesystem>

#include "collectors/printing/cups_destinations.hpp"
#include "collectors/report.hpp"

namespace tolvane::collectors {

/// The printer's state, URI and accepting flag from the destination's options; its driver from
/// the "printer-make-and-model" option or else from "<ppd_dir>/<name>.ppd".
PrinterInfo printer_info(const CupsDestination& destination, const std::filesystem::path& ppd_dir);

}  // namespace tolvane::collectors
