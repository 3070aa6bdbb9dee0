// The recent problem lines of a CUPS error log read from its end in blocks, against the same
// lines found by reading the whole input line by line: the problem lines among the last lines
// whose start lies within the read bound (all lines when the log fits within it), newest first,
// or the fallback log's when that text is not UTF-8. The first two bytes pick the block size
// and the bound, so small inputs cross blocks and pass the bound.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "collectors/printing/error_log.hpp"
#include "fuzz/file_input.hpp"
#include "fuzz/fuzz_support.hpp"
#include "fuzz/independent_text.hpp"

using namespace tolvane;

namespace {

// Shorter than the smallest bound, so the fallback log is always read whole.
constexpr std::string_view FALLBACK_LINE = "E fail";

bool names_a_problem(std::string_view line) {
    std::string lower(line);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.contains("error") || lower.contains("fail") || lower.contains("warn");
}

/// The text the scan may judge: the whole log when it fits the bound, otherwise the last lines
/// whose line feed before them lies within the bound's window.
std::string_view examined_text(std::string_view log, std::size_t limit) {
    if (log.size() <= limit)
        return log;
    const std::string_view window = log.substr(log.size() - limit);
    const std::size_t first_feed = window.find('\n');
    if (first_feed == std::string_view::npos)
        return {};
    const std::string_view whole = window.substr(first_feed + 1);
    const auto lines = fuzz::lines_of(whole);
    const std::size_t first = lines.size() - std::min(lines.size(), collectors::RECENT_LOG_LINES);
    return first < lines.size() ? whole.substr(lines[first].start) : std::string_view{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzz::bounded_file_input(data, size);
    if (!input)
        return 0;
    const auto& [bounds, log] = *input;
    const fuzz::MemoryFile main_log(log);
    const fuzz::MemoryFile fallback_log(std::string(FALLBACK_LINE) + "\n");
    const std::vector<std::filesystem::path> logs = {main_log.path(), fallback_log.path()};

    const std::vector<std::string> problems = collectors::read_recent_cups_errors(logs, bounds);

    std::vector<std::string> expected;
    const std::string_view examined = examined_text(log, bounds.limit);
    if (!fuzz::well_formed_utf8(examined)) {
        expected.emplace_back(FALLBACK_LINE);
    } else {
        const auto lines = fuzz::lines_of(examined);
        const std::size_t first =
            lines.size() - std::min(lines.size(), collectors::RECENT_LOG_LINES);
        for (std::size_t at = lines.size(); at > first; --at) {
            if (names_a_problem(lines[at - 1].text))
                expected.emplace_back(lines[at - 1].text);
        }
    }
    fuzz::require(problems == expected, "the problem lines among the last lines, newest first");
    return 0;
}
