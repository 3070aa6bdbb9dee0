#include <algorithm>
#include <array>
#include <utility>

#include "app/commands.hpp"
#include "app/debug_list.hpp"
#include "log/log.hpp"
#include "process/run_process.hpp"
#include "runtime/block_on.hpp"
#include "text/utf8.hpp"

namespace tolvane::app {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib";

bool is_plain_word_char(char c) {
    // No "=": a first word like a=b would be taken as an assignment.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+:,./-").find(c) != std::string_view::npos;
}

// Words the shell reads as its own syntax where a command name stands, unless quoted (the
// POSIX list and bash's own; the rest of its syntax is made of characters that are never plain).
constexpr std::array<std::string_view, 17> RESERVED_WORDS = {
    "case",     "coproc", "do", "done",   "elif", "else", "esac",  "fi",   "for",
    "function", "if",     "in", "select", "then", "time", "until", "while"};

// `cmd` as the first word of the command line: quoted like an argument, never beginning with "-"
// and never read as a reserved word.
std::string quote_program(std::string_view cmd) {
    auto word = quote_shell_arg(cmd);
    // sh -c reads a command line that begins with "-" as its own options.
    if (word.starts_with('-') || std::ranges::find(RESERVED_WORDS, word) != RESERVED_WORDS.end())
        return "'" + word + "'";
    return word;
}

}  // namespace

std::string replace_char(std::string_view text, char from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

std::string quote_shell_arg(std::string_view arg) {
    if (!arg.empty() && std::all_of(arg.begin(), arg.end(), is_plain_word_char)) {
        return std::string(arg);
    }
    return "'" + replace_char(arg, '\'', R"('\'')") + "'";
}

std::string privileged_script(std::string_view cmd, const std::vector<std::string>& args) {
    std::string line = quote_program(cmd);
    for (const auto& arg : args) {
        line += ' ';
        line += quote_shell_arg(arg);
    }
    const auto escaped = replace_char(replace_char(line, '\\', R"(\\)"), '"', R"(\")");
    return "do shell script \"" + escaped + "\" with administrator privileges";
}

asio::awaitable<std::expected<std::string, std::string>> run_privileged_command(
    std::string cmd, std::vector<std::string> args) {
    // osascript's argument list ends each text at a NUL, which would cut the script short.
    const auto holds_nul = [](std::string_view text) { return text.contains('\0'); };
    if (holds_nul(cmd))
        co_return std::unexpected(std::string(NUL_COMMAND_ERROR));
    if (std::ranges::any_of(args, holds_nul))
        co_return std::unexpected(std::string(NUL_ARGUMENT_ERROR));
    log::info(LOG_TARGET, "run_privileged_command: cmd={}, args={}", cmd, debug_list(args));
    const auto script = privileged_script(cmd, args);
    // The password dialog may stay open for long: let the run time's other tasks go on meanwhile.
    auto finished = runtime::block_in_place([&] {
        return process::run_process(
            "osascript", {"-e", script}, std::nullopt,
            {.out_limit = PRIVILEGED_OUTPUT_LIMIT, .err_limit = PRIVILEGED_ERROR_LIMIT});
    });
    if (!finished) {
        co_return std::unexpected(fmt::format("Failed to execute osascript: {} (os error {})",
                                              finished.error().message(),
                                              finished.error().value()));
    }
    if (finished->exit_status == 0) {
        co_return text::utf8_lossy_owned(std::move(finished->out));
    }
    co_return std::unexpected(
        fmt::format("Privileged command failed: {}", text::utf8_lossy(finished->err)));
}

}  // namespace tolvane::app
