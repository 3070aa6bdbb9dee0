// `launchctl list` (the job table) and `launchctl list LABEL` (one job's property list), each
// compared, for ASCII input, with a reading of the input's own lines and fields.
#include <optional>
#include <string>
#include <vector>

#include "collectors/security/parse.hpp"
#include "collectors/services/services.hpp"
#include "fuzz/ascii_text.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace tolvane;

namespace {

struct Job {
    std::string_view label;
    std::string_view status;
    std::string_view exit_status;
};

/// One job per table line after the header that holds a process id, a status and a label.
std::vector<Job> jobs_of(std::string_view table) {
    std::vector<Job> jobs;
    const auto lines = fuzz::ascii_lines(table);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = fuzz::ascii_fields(lines[i]);
        if (fields.size() < 3)
            continue;
        const std::string_view status = fields[0] != "-" ? "running"
                                        : fields[1] == "0" ? "stopped"
                                                           : "failed";
        jobs.push_back({fields[2], status, fields[1]});
    }
    return jobs;
}

/// The state a property list plainly gives, or nothing when its "PID" lines are unusual.
std::optional<std::optional<std::string>> plain_state(std::string_view listing) {
    if (listing.find("Could not find service") != std::string_view::npos)
        return std::optional<std::string>();
    bool live = false;
    for (const std::string_view line : fuzz::ascii_lines(listing)) {
        if (line.find("\"PID\"") == std::string_view::npos)
            continue;
        const auto trimmed = fuzz::ascii_trim(line);
        if (trimmed == "\"PID\" = 0;")
            continue;
        const std::string_view prefix = "\"PID\" = ";
        if (!trimmed.starts_with(prefix) || !trimmed.ends_with(';'))
            return std::nullopt;
        const auto number = trimmed.substr(prefix.size(), trimmed.size() - prefix.size() - 1);
        if (number.empty() || number[0] < '1' || number[0] > '9' ||
            number.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        live = true;
    }
    return std::optional<std::string>(live ? "active" : "loaded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const collectors::ServicesInfo services = collectors::parse_launchctl_list(text);
    const auto state = collectors::parse_launchd_service_state(text);
    // Other white space than ASCII's counts too; this reading knows only ASCII's.
    if (!fuzz::is_ascii(text))
        return 0;

    const auto jobs = jobs_of(text);
    fuzz::require(services.units.size() == jobs.size() && services.total_count == jobs.size(),
                  "one job per table line with three fields");
    std::size_t running = 0;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const auto& unit = services.units[i];
        fuzz::require(unit.name == jobs[i].label && unit.status == jobs[i].status,
                      "a job's label and status are its line's");
        running += jobs[i].status == "running" ? 1 : 0;
        if (jobs[i].status != "failed")
            continue;
        fuzz::require(failed < services.failed_units.size() &&
                          services.failed_units[failed].name == jobs[i].label &&
                          services.failed_units[failed].status ==
                              "exit code " + std::string(jobs[i].exit_status),
                      "a failed job is listed with its exit code");
        ++failed;
    }
    fuzz::require(services.failed_units.size() == failed && services.failed_count == failed &&
                      services.running_count == running,
                  "the counts are those of the lines");

    if (const auto expected = plain_state(text))
        fuzz::require(state == *expected, "the job's state is the one its PID line gives");
    return 0;
}
