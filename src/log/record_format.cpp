/*
 * Builds the text of one log record in a single string: the bracketed head with time, level and
 * target, then the message. Colour codes are added piece by piece around the brackets and the
 * level, so the target and the message keep the terminal's own colour.
 */
#include "log/record_format.hpp"

#include <fmt/format.h>

#include <ctime>

#include "log/level.hpp"

namespace tolvane::log {
namespace {

constexpr std::string_view RESET = "\x1b[0m";
constexpr std::string_view BRIGHT_BLACK = "\x1b[90m";
constexpr std::string_view CONTINUATION_INDENT = "    ";

std::string_view level_colour(Level level) noexcept {
    switch (level) {
        case Level::Error:
            return "\x1b[1m\x1b[31m";  // bold red
        case Level::Warn:
            return "\x1b[33m";
        case Level::Info:
            return "\x1b[32m";
        case Level::Debug:
            return "\x1b[34m";
        case Level::Trace:
            return "\x1b[36m";
        case Level::Off:
            break;
    }
    return {};
}

void append_coloured(std::string& out, std::string_view text, std::string_view colour_code,
                     bool colour) {
    if (colour)
        out += colour_code;
    out += text;
    if (colour)
        out += RESET;
}

// Indenting keeps a later line of a message from looking like the start of a record. A message
// "a\n" gives "a\n" and four blanks before the record's own line break.
void append_indented(std::string& out, std::string_view message) {
    for (const char c : message) {
        out += c;
        if (c == '\n')
            out += CONTINUATION_INDENT;
    }
}

}  // namespace

std::string format_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Rounding down keeps the fraction positive before 1970 too: -1 ms gives second -1 and 999 ms,
    // printed as 23:59:59.999.
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    const auto seconds = floor<std::chrono::seconds>(milliseconds);
    const std::time_t whole_seconds = system_clock::to_time_t(seconds);
    std::tm utc{};
    // The variant with a caller's buffer, because several threads may format records at once.
    gmtime_r(&whole_seconds, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                       (milliseconds - seconds).count());
}

std::string format_record(Level level, std::string_view target, std::string_view message,
                          bool colour, std::chrono::system_clock::time_point time) {
    std::string out;
    // 48 covers the 35 fixed characters of an uncoloured record; colour codes and indents may
    // still make the string grow.
    out.reserve(48 + target.size() + message.size());
    append_coloured(out, "[", BRIGHT_BLACK, colour);
    out += format_timestamp(time);
    out += ' ';
    // Padded to five characters so that targets line up: "WARN " takes the width of "ERROR".
    append_coloured(out, fmt::format("{:<5}", level_name(level)), level_colour(level), colour);
    if (!target.empty()) {
        out += ' ';
        out += target;
    }
    append_coloured(out, "]", BRIGHT_BLACK, colour);
    out += ' ';
    append_indented(out, message);
    out += '\n';
    return out;
}

}  // namespace tolvane::log
