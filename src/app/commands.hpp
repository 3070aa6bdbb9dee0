/// The commands the page can call: a snapshot of the run state, and one command line run with
/// administrator rights.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::app {

namespace asio = boost::asio;

/// {"report":...,"status":...,"session":...,"connection_status":...,"error":...}, absent parts
/// as null; lets a page that listens late catch up. Never fails.
asio::awaitable<std::string> get_current_state();

/// Why a privileged command whose `cmd` holds a NUL byte is refused.
inline constexpr std::string_view NUL_COMMAND_ERROR =
    "Privileged command refused: the command name holds a NUL byte";
/// Why a privileged command with an argument that holds a NUL byte is refused.
inline constexpr std::string_view NUL_ARGUMENT_ERROR =
    "Privileged command refused: an argument holds a NUL byte";

/// Most bytes a privileged command may write to standard output, and to standard error; past
/// either the command is stopped and fails as "Failed to execute osascript: File too large ...".
inline constexpr std::size_t PRIVILEGED_OUTPUT_LIMIT = std::size_t{256} << 20;
inline constexpr std::size_t PRIVILEGED_ERROR_LIMIT = std::size_t{1} << 20;

/// Runs `cmd` with `args` through osascript's "do shell script ... with administrator
/// privileges" and yields its standard output, or "Failed to execute osascript: ..." /
/// "Privileged command failed: <its standard error>"; refused with `NUL_COMMAND_ERROR` or
/// `NUL_ARGUMENT_ERROR` before anything runs when a text holds a NUL byte.
asio::awaitable<std::expected<std::string, std::string>> run_privileged_command(
    std::string cmd, std::vector<std::string> args);

/// `text` with every `from` replaced by `to`.
std::string replace_char(std::string_view text, char from, std::string_view to);

/// One word for the POSIX shell: plain words stay as they are, anything else (also the empty
/// text) goes in single quotes, so the shell hands it to the program as exactly one argument.
std::string quote_shell_arg(std::string_view arg);

/// The AppleScript text osascript runs for `cmd` and `args`.
std::string privileged_script(std::string_view cmd, const std::vector<std::string>& args);

}  // namespace tolvane::app
