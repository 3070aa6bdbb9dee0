/*
 * Copies what libcups returns into plain C++ values. Both queries hold a CupsDestsRequest, whose
 * destruction frees the libcups array, so names and options are copied out as UTF-8 text before
 * the function returns.
 */
#include "collectors/printing/cups_destinations.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "collectors/printing/cups_connection.hpp"
#include "text/utf8.hpp"

namespace tolvane::collectors {
namespace {

constexpr const char* LISTING_FAILED = "Failed to get destinations from CUPS server";

std::map<std::string, std::string> options_of(const cups_dest_t& dest) {
    std::map<std::string, std::string> options;
    if (dest.options == nullptr)
        return options;
    // A negative count is raised to 0; cast unchanged it would become a huge span length.
    for (const cups_option_t& option :
         std::span{dest.options, static_cast<std::size_t>(std::max(dest.num_options, 0))}) {
        if (option.name == nullptr || option.value == nullptr)
            continue;
        // When a name occurs twice, the later value wins.
        options.insert_or_assign(text::utf8_lossy(option.name), text::utf8_lossy(option.value));
    }
    return options;
}

}  // namespace

std::vector<CupsDestination> to_cups_destinations(std::span<const cups_dest_t> dests) {
    std::vector<CupsDestination> destinations;
    for (std::size_t index = 0; index < dests.size(); ++index) {
        const cups_dest_t& dest = dests[index];
        // Skipped entries still count in index, so the warning gives the position in the returned
        // array.
        if (dest.name == nullptr) {
            fmt::print(stderr, "Warning: Failed to parse destination at index {}: {}\n", index,
                       "Null pointer encountered");
            continue;
        }
        destinations.push_back({text::utf8_lossy(dest.name), options_of(dest)});
    }
    return destinations;
}

std::expected<std::vector<CupsDestination>, std::string> list_cups_destinations(
    std::chrono::milliseconds time_limit) {
    const CupsDestsRequest request{time_limit};
    // An empty list and a failed connection both end here with the same message.
    if (!request.succeeded())
        return std::unexpected{LISTING_FAILED};
    return to_cups_destinations(request.dests());
}

std::optional<std::string> cups_default_destination(std::chrono::milliseconds time_limit) {
    const CupsDestsRequest request{time_limit};
    // A failed request gives an empty span, so the loop is skipped and the result is nothing.
    for (const cups_dest_t& dest : request.dests()) {
        if (dest.is_default == 0)
            continue;
        // A default without a name ends the search; no later one is tried.
        if (dest.name == nullptr)
            return std::nullopt;
        return text::utf8_lossy(dest.name);
    }
    return std::nullopt;
}

}  // namespace tolvane::collectors
