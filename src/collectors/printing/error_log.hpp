/// The scan of the CUPS error log for recent problem lines.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_text.hpp"

namespace tolvane::collectors {

/// How many lines at the end of the log are examined.
inline constexpr std::size_t RECENT_LOG_LINES = 20;

/// How much of a log's end is read at most, far above any real line length; a log up to this
/// size is read whole, so that any byte of it that is not UTF-8 sends the scan to the next log.
inline constexpr platform::ReadBounds LOG_TAIL_BOUNDS{.limit = std::size_t{1} << 20};

/// One step of the scan: examines lines from the back of `unexamined`, each one removed from it
/// and counted against `lines_left`, and returns the first whose lower-cased form contains
/// "error", "fail" or "warn"; nothing once `lines_left` reaches 0 or the lines run out.
std::optional<std::string_view> next_recent_cups_error(
    std::span<const std::string_view>& unexamined, std::size_t& lines_left);

/// The problem lines among the last RECENT_LOG_LINES lines of the log text, newest first.
std::vector<std::string> recent_cups_errors(std::string_view log_text);

/// The text of the log's last RECENT_LOG_LINES lines; nothing when the log cannot be read or that
/// text is not UTF-8. A log within `bounds.limit` is read and judged whole; of a larger one only
/// the lines whose start was read count.
std::optional<std::string> read_recent_log_text(const std::filesystem::path& log_file,
                                                platform::ReadBounds bounds = LOG_TAIL_BOUNDS);

/// The recent problem lines of the first log in `log_files` that reads as text; empty when none
/// does.
std::vector<std::string> read_recent_cups_errors(std::span<const std::filesystem::path> log_files,
                                                 platform::ReadBounds bounds = LOG_TAIL_BOUNDS);

}  // namespace tolvane::collectors
