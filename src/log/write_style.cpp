/*
 * Decides on colour in two stages: an explicit style wins outright, and otherwise a snapshot of
 * the environment is examined. The decision itself reads only that snapshot, so it can be
 * exercised with made-up values.
 */
#include "log/write_style.hpp"

#include <unistd.h>

#include "log/environment.hpp"

namespace tolvane::log {
namespace {

bool non_empty(const std::optional<std::string>& value) noexcept {
    return value && !value->empty();
}

// The first rule that applies wins, so the order matters: with NO_COLOR=1 and CLICOLOR_FORCE=1
// there is no colour.
bool resolve_automatic(const ColourEnvironment& environment) noexcept {
    if (non_empty(environment.no_color))
        return false;
    if (non_empty(environment.clicolor_force))
        return true;
    if (environment.clicolor == "0")
        return false;
    if (!environment.stderr_is_terminal)
        return false;
    // On a terminal with TERM unset or "dumb", the mere presence of CLICOLOR (other than "0") or
    // CI, even empty, still turns colour on.
    const bool term_allows = environment.term && *environment.term != "dumb";
    return term_allows || environment.clicolor.has_value() || environment.ci.has_value();
}

}  // namespace

WriteStyle parse_write_style(std::optional<std::string_view> text) noexcept {
    if (text == "always")
        return WriteStyle::Always;
    if (text == "never")
        return WriteStyle::Never;
    return WriteStyle::Auto;
}

ColourEnvironment read_colour_environment() {
    return {
        .no_color = environment_variable("NO_COLOR"),
        .clicolor_force = environment_variable("CLICOLOR_FORCE"),
        .clicolor = environment_variable("CLICOLOR"),
        .term = environment_variable("TERM"),
        .ci = environment_variable("CI"),
        .stderr_is_terminal = isatty(STDERR_FILENO) == 1,
    };
}

bool use_colour(WriteStyle style, const ColourEnvironment& environment) noexcept {
    switch (style) {
        case WriteStyle::Always:
            return true;
        case WriteStyle::Never:
            return false;
        case WriteStyle::Auto:
            break;
    }
    return resolve_automatic(environment);
}

}  // namespace tolvane::log
