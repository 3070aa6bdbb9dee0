#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "app/commands.hpp"
#include "app/debug_list.hpp"
#include "log/log.hpp"
#include "runtime/block_on.hpp"
#include "text/utf8.hpp"

extern char** environ;

namespace tolvane::app {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib";

bool is_plain_word_char(char c) {
    // No "=": a first word like a=b would be taken as an assignment.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+:,./-").find(c) != std::string_view::npos;
}

struct Exited {
    int wait_status = 0;
    std::string out;
    std::string err;
};

/// Reads both pipes to their ends together, so neither can fill up and stall the program.
void drain(int out_fd, int err_fd, Exited& exited) {
    std::array<pollfd, 2> fds = {pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    std::array<std::string*, 2> sinks = {&exited.out, &exited.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char chunk[8192];
            const auto size = ::read(fds[i].fd, chunk, sizeof chunk);
            if (size > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(size));
            } else if (size == 0 || errno != EINTR) {
                fds[i].fd = -1;
            }
        }
    }
}

/// Runs `osascript -e script` with empty input, capturing both outputs, until it exits.
std::expected<Exited, std::string> run_osascript(const std::string& script) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::unexpected(std::generic_category().message(errno));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(out[0]);
        ::close(out[1]);
        return std::unexpected(std::generic_category().message(error));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::string program = "osascript";
    std::string option = "-e";
    std::string text = script;
    char* argv[] = {program.data(), option.data(), text.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, "osascript", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);

    Exited exited;
    if (spawned == 0)
        drain(out[0], err[0], exited);
    ::close(out[0]);
    ::close(err[0]);
    if (spawned != 0) {
        return std::unexpected(
            fmt::format("{} (os error {})", std::generic_category().message(spawned), spawned));
    }
    while (::waitpid(pid, &exited.wait_status, 0) < 0 && errno == EINTR) {
    }
    return exited;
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
    std::string line = quote_shell_arg(cmd);
    for (const auto& arg : args) {
        line += ' ';
        line += quote_shell_arg(arg);
    }
    const auto escaped = replace_char(replace_char(line, '\\', R"(\\)"), '"', R"(\")");
    return "do shell script \"" + escaped + "\" with administrator privileges";
}

asio::awaitable<std::expected<std::string, std::string>> run_privileged_command(
    std::string cmd, std::vector<std::string> args) {
    log::info(LOG_TARGET, "run_privileged_command: cmd={}, args={}", cmd, debug_list(args));
    const auto script = privileged_script(cmd, args);
    // The password dialog may stay open for long: let the run time's other tasks go on meanwhile.
    const auto exited = runtime::block_in_place([&] { return run_osascript(script); });
    if (!exited) {
        co_return std::unexpected(fmt::format("Failed to execute osascript: {}", exited.error()));
    }
    if (WIFEXITED(exited->wait_status) && WEXITSTATUS(exited->wait_status) == 0) {
        co_return text::utf8_lossy(exited->out);
    }
    co_return std::unexpected(
        fmt::format("Privileged command failed: {}", text::utf8_lossy(exited->err)));
}

}  // namespace tolvane::app
