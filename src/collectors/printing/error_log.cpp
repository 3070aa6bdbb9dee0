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

/// Counts the whole lines of a log's end as the read adds blocks at its front: a line is whole
/// once the line end before it is held.
class WholeLineCount {
  public:
    bool enough(std::string_view held) {
        line_ends_ += static_cast<std::size_t>(
            std::ranges::count(held.substr(0, held.size() - counted_), '\n'));
        counted_ = held.size();
        // The log's own last line end starts no line.
        return line_ends_ - (held.ends_with('\n') ? 1 : 0) >= RECENT_LOG_LINES;
    }

  private:
    std::size_t counted_ = 0;
    std::size_t line_ends_ = 0;
};

/// The last RECENT_LOG_LINES whole lines of a log's end (fewer when fewer are whole).
std::string_view whole_recent_lines(std::string_view tail) {
    std::string_view before = tail;
    if (before.ends_with('\n'))
        before.remove_suffix(1);
    std::size_t start = tail.size();
    for (std::size_t lines = 0; lines < RECENT_LOG_LINES; ++lines) {
        const std::size_t line_end = before.rfind('\n');
        if (line_end == std::string_view::npos)
            break;
        start = line_end + 1;
        before = before.substr(0, line_end);
    }
    return tail.substr(start);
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

std::optional<std::string> read_recent_log_text(const std::filesystem::path& log_file,
                                                platform::ReadBounds bounds) {
    WholeLineCount lines;
    auto tail = platform::read_file_tail(
        log_file, bounds, [&lines](std::string_view held) { return lines.enough(held); });
    if (!tail)
        return std::nullopt;
    if (!tail->whole)
        tail->bytes.erase(0, tail->bytes.size() - whole_recent_lines(tail->bytes).size());
    if (!text::is_valid_utf8(tail->bytes))
        return std::nullopt;
    return std::move(tail->bytes);
}

std::vector<std::string> read_recent_cups_errors(std::span<const std::filesystem::path> log_files,
                                                 platform::ReadBounds bounds) {
    for (const std::filesystem::path& log_file : log_files) {
        if (const std::optional<std::string> text = read_recent_log_text(log_file, bounds)) {
            return recent_cups_errors(*text);
        }
    }
    return {};
}

}  // namespace tolvane::collectors
