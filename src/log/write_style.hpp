/// Whether records carry colour codes: the style setting and its automatic resolution.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::log {

/// Colour codes in the output.
enum class WriteStyle { Auto, Always, Never };

/// Exactly "always" or "never" select those; anything else (or nothing) is automatic.
WriteStyle parse_write_style(std::optional<std::string_view> text) noexcept;

/// What automatic resolution looks at.
struct ColourEnvironment {
    std::optional<std::string> no_color;
    std::optional<std::string> clicolor_force;
    std::optional<std::string> clicolor;
    std::optional<std::string> term;
    std::optional<std::string> ci;
    bool stderr_is_terminal = false;
};

/// The colour variables of this process and whether standard error is a terminal.
ColourEnvironment read_colour_environment();

/// Whether records are written with colour codes under `style` in `environment`.
bool use_colour(WriteStyle style, const ColourEnvironment& environment) noexcept;

}  // namespace tolvane::log
