#include "collectors/printing/error_log.hpp"

#include <algorithm>
#include <array>

#include "text/utf8.hpp"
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

/// The last RECENT_LOG_LINES lines of a log's end that are whole, or fewer when fewer are.
struct RecentLines {
    std::string_view text;  // from the first of them to the end
    bool complete = false;  // all RECENT_LOG_LINES are there, so more of the log adds none
};

/// A line is whole once the line end before it is held, as the read may have begun inside a
/// line; only a text that starts the log has its first line whole without one.
RecentLines recent_lines(std::string_view tail, bool starts_the_log) {
    std::string_view before = tail;
    if (before.ends_with('\n'))
        before.remove_suffix(1);  // the log's own last line end starts no line
    std::size_t start = tail.size();
    for (std::size_t lines = 0; lines < RECENT_LOG_LINES; ++lines) {
        const std::size_t line_end = before.rfind('\n');
        if (line_end == std::string_view::npos)
            return {tail.substr(starts_the_log ? 0 : start), false};
        start = line_end + 1;
        before = before.substr(0, line_end);
    }
    return {tail.substr(start), true};
}

/// The text of the log's recent lines; nothing when the log cannot be read or the text judged
/// is not UTF-8.
std::optional<std::string> read_recent_log_text(const std::filesystem::path& log_file,
                                                platform::ReadBounds bounds) {
    const auto tail = platform::read_file_tail(
        log_file, bounds, [](std::string_view held) { return recent_lines(held, false).complete; });
    if (!tail)
        return std::nullopt;
    const RecentLines recent = recent_lines(tail->bytes, tail->whole);
    if (!text::is_valid_utf8(tail->whole ? std::string_view{tail->bytes} : recent.text))
        return std::nullopt;
    return std::string{recent.text};
}

/// The problem lines among all the recent lines, newest first.
std::vector<std::string> problem_lines(std::string_view recent_text) {
    const std::vector<std::string_view> lines = text::split_lines(recent_text);
    std::span<const std::string_view> unexamined{lines};
    std::size_t lines_left = lines.size();
    std::vector<std::string> problems;
    while (const auto line = next_recent_cups_error(unexamined, lines_left)) {
        problems.emplace_back(*line);
    }
    return problems;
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

std::vector<std::string> read_recent_cups_errors(std::span<const std::filesystem::path> log_files,
                                                 platform::ReadBounds bounds) {
    for (const std::filesystem::path& log_file : log_files) {
        if (const std::optional<std::string> text = read_recent_log_text(log_file, bounds)) {
            return problem_lines(*text);
        }
    }
    return {};
}

}  // namespace tolvane::collectors
