/*
 * Turns a filter text, a colour style and a sink into one complete set of logger settings and
 * installs it in a single step, after reporting the faulty filter pieces.
 */
#include "log/setup.hpp"

#include <fmt/format.h>

#include "log/environment.hpp"
#include "log/filter_parser.hpp"
#include "log/logger_settings.hpp"
#include "log/stderr_sink.hpp"

namespace tolvane::log {

void install(std::string_view filter_text, WriteStyle style, Sink sink) {
    ParsedFilter parsed = parse_filter(filter_text);
    // Straight to standard error: the logger being set up cannot report its own faults.
    for (const std::string& error : parsed.errors) {
        write_to_stderr(fmt::format("warning: {}, ignoring it\n", error));
    }
    // Colour is settled once, at installation, and by looking at standard error even when `sink`
    // writes elsewhere.
    replace_logger_settings({
        .filter = std::move(parsed.filter),
        .colour = use_colour(style, read_colour_environment()),
        .sink = std::move(sink),
    });
}

void setup_from_environment() {
    const auto filter_text = utf8_environment_variable("TOLVANE_LOG");
    const auto style_text = environment_variable("TOLVANE_LOG_STYLE");
    install(filter_text.value_or("info"), parse_write_style(style_text), write_to_stderr);
}

}  // namespace tolvane::log
