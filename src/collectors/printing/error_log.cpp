#include "collectors/printing/error_log.hpp"

#include <algorithm>
#include <array>

#include "collectors/printing/text_file.hpp"
#include "text/white_space.hpp"

namespace tolvane::collectors {
namespace {

constexpr std::array<std::string_view, 3> PROBLEM_WORDS = {"error", "fail", "warn"};

/// ASCII lower-casing finds the same words as full Unicode lower-casing: no other character
/// lower-cases to a letter of them.
bool is_problem_line(std::string_view line) {
    std::string lower{line};
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return std::ranges::any_of(PROBLEM_WORDS, [&](std::string_view word) {
        return lower.find(word) != std::string::npos;
    });
}

}  // namespace

std::optional<std::string_view> next_recent_cups_error(
    std::span<const std::string_view>& unexamined, std::size_t& lines_left) {
    while (lines_left > 0 && !unexamined.empty()) {
        const std::string_view line = unexamined.back();
        unexamined = unexamined.first(unexamined.size() - 1);
        --lines_left;
        if (is_problem_line(line))
            return line;
    }
    return std::nullopt;
}

std::vector<std::string> recent_cups_errors(std::string_view log_text) {
    const std::vector<std::string_view> lines = text::split_lines(log_text);
    std::span<const std::string_view> unexamined{lines};
    std::size_t lines_left = RECENT_LOG_LINES;
    std::vector<std::string> problems;
    while (const auto line = next_recent_cups_error(unexamined, lines_left)) {
        problems.emplace_back(*line);
    }
    return problems;
}

std::vector<std::string> read_recent_cups_errors(std::span<const std::filesystem::path> log_files) {
    for (const std::filesystem::path& log_file : log_files) {
        if (const std::optional<std::string> text = read_text_file(log_file)) {
            return recent_cups_errors(*text);
        }
    }
    return {};
}

}  // namespace tolvane::collectors
