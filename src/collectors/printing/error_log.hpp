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

/// The problem lines among the last RECENT_LOG_LINES lines of the first log in `log_files` that
/// reads as text, newest first; empty when none does. A log within `bounds.limit` is read and
/// judged whole; of a larger one only the lines whose start was read count, and only they are
/// judged.
std::vector<std::string> read_recent_cups_errors(std::span<const std::filesystem::path> log_files,
                                                 platform::ReadBounds bounds = LOG_TAIL_BOUNDS);

}  // namespace tolvane::collectors
