// The scan of the CUPS error log: at most the problem lines among the last lines, newest first.
#include <algorithm>
#include <cctype>
#include <string>

#include "collectors/printing/error_log.hpp"
#include "fuzz/fuzz_support.hpp"
#include "text/white_space.hpp"

using namespace tolvane;

namespace {

bool names_a_problem(std::string line) {
    std::ranges::transform(line, line.begin(), [](unsigned char c) { return std::tolower(c); });
    return line.contains("error") || line.contains("fail") || line.contains("warn");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const std::vector<std::string> problems = collectors::recent_cups_errors(text);
    fuzz::require(problems.size() <= collectors::RECENT_LOG_LINES, "no more than the last lines");

    const auto lines = text::split_lines(text);
    const std::size_t first_recent =
        lines.size() - std::min(lines.size(), collectors::RECENT_LOG_LINES);
    auto expected = std::vector<std::string>{};
    for (std::size_t at = lines.size(); at > first_recent; --at) {
        if (names_a_problem(std::string(lines[at - 1])))
            expected.emplace_back(lines[at - 1]);
    }
    fuzz::require(problems == expected, "the problem lines among the last lines, newest first");
    return 0;
}
