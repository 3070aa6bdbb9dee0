/*
 * Turns one destination's option map into a printer record; the file system is touched only when
 * the options give no make and model, to look for a model in the printer's PPD file.
 */
#include "collectors/printing/printer_info.hpp"

#include <optional>
#include <string>

#include "collectors/printing/ppd_model.hpp"

namespace tolvane::collectors {
namespace {

std::optional<std::string> option(const CupsDestination& destination, const std::string& name) {
    const auto found = destination.options.find(name);
    if (found == destination.options.end())
        return std::nullopt;
    return found->second;
}

// An absent option equals none of these strings, so it ends as "unknown", just like a number not
// listed here.
std::string state_text(const std::optional<std::string>& printer_state) {
    if (printer_state == "3")
        return "idle";
    if (printer_state == "4")
        return "printing";
    if (printer_state == "5")
        return "disabled";
    return "unknown";
}

std::optional<std::string> driver(const CupsDestination& destination,
                                  const std::filesystem::path& ppd_dir) {
    // Presence alone decides: an empty make and model still wins over the PPD file.
    if (auto make_and_model = option(destination, "printer-make-and-model")) {
        return make_and_model;
    }
    // The name comes from the server: it must not lead the read out of the PPD folder.
    if (destination.name.find('/') != std::string::npos)
        return std::nullopt;
    return read_ppd_model(ppd_dir / (destination.name + ".ppd"));
}

}  // namespace

PrinterInfo printer_info(const CupsDestination& destination, const std::filesystem::path& ppd_dir) {
    // For the accepting flag, whatever is not exactly "true" counts as false, a missing option
    // included.
    return {
        .name = destination.name,
        .uri = option(destination, "device-uri"),
        .state = state_text(option(destination, "printer-state")),
        .accepting = option(destination, "printer-is-accepting-jobs") == "true",
        .driver = driver(destination, ppd_dir),
    };
}

}  // namespace tolvane::collectors
