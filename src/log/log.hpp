/// The process-wide logger's facade: every log line of the program goes through here.
#pragma once

#include <fmt/format.h>

#include <string_view>
#include <utility>

namespace tolvane::log {

/// Record levels, most severe first; a filter level may also be Off.
enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

/// The most verbose level any filter directive lets through (Off before set-up).
Level max_level() noexcept;

/// Whether a record of this level and target passes the filter directives.
bool enabled(Level level, std::string_view target) noexcept;

/// Filters a formatted message (directives and message filter) and writes it as one line.
void write(Level level, std::string_view target, std::string_view message) noexcept;

/// Logs a record; the message is formatted only when the level can pass at all.
template <typename... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (level > max_level() || !enabled(level, target))
        return;
    write(level, target, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Error, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Warn, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Info, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Debug, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::Trace, target, format, std::forward<Args>(args)...);
}

}  // namespace tolvane::log
