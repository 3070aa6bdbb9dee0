/// CUPS destinations, asked of the configured server over a connection with a time limit.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolvane::collectors {

/// One CUPS destination as the printing section uses it.
struct CupsDestination {
    std::string name;
    std::map<std::string, std::string> options;
};

/// The destinations of a CUPS array, in order. A destination without a name is left out with
/// a warning line on standard error; options without a name or value are left out.
std::vector<CupsDestination> to_cups_destinations(std::span<const cups_dest_t> dests);

/// The server's destinations; the error "Failed to get destinations from CUPS server" when it
/// cannot be reached within `time_limit`, fails or has none.
std::expected<std::vector<CupsDestination>, std::string> list_cups_destinations(
    std::chrono::milliseconds time_limit);

/// The name of the destination the server marks as the default; nothing on any failure.
std::optional<std::string> cups_default_destination(std::chrono::milliseconds time_limit);

}  // namespace tolvane::collectors
