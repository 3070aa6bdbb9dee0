// `launchctl list` (the job table) and `launchctl list LABEL` (one job's property list).
#include <algorithm>

#include "collectors/security/parse.hpp"
#include "collectors/services/services.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);

    const collectors::ServicesInfo services = collectors::parse_launchctl_list(text);
    fuzz::require(services.total_count == services.units.size() &&
                      services.failed_count == services.failed_units.size() &&
                      services.running_count <= services.total_count &&
                      services.failed_count <= services.total_count,
                  "the counts are those of the lists");
    fuzz::require(
        std::ranges::none_of(services.units, [](const auto& unit) { return unit.name.empty(); }),
        "every job has a label");

    const auto state = collectors::parse_launchd_service_state(text);
    fuzz::require(state ? (*state == "active" || *state == "loaded")
                        : text.contains("Could not find service"),
                  "a job is active or loaded, or it cannot be found");
    return 0;
}
