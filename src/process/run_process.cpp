#include "process/run_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <utility>

#include "platform/unique_fd.hpp"

extern char** environ;

namespace tolvane::process {
namespace {

using Clock = std::chrono::steady_clock;

std::error_code last_error() {
    return {errno, std::generic_category()};
}

using Fd = platform::UniqueFd;

struct Pipe {
    Fd read_end;
    Fd write_end;
};

std::expected<Pipe, std::error_code> make_pipe() {
    int fds[2];
    // Close-on-exec, so programs started meanwhile by other threads do not hold our ends open.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::unexpected(last_error());
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

/// posix_spawn's file actions and attributes, destroyed on scope exit.
class SpawnSetup {
  public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int prepare(int stdout_fd, int stderr_fd) {
        if (int error = ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null",
                                                           O_RDONLY, 0))
            return error;
        if (int error = ::posix_spawn_file_actions_adddup2(&actions_, stdout_fd, STDOUT_FILENO))
            return error;
        if (int error = ::posix_spawn_file_actions_adddup2(&actions_, stderr_fd, STDERR_FILENO))
            return error;
        // A process group of its own, so a program killed at the time limit takes its children.
        if (int error = ::posix_spawnattr_setpgroup(&attributes_, 0))
            return error;
        return ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP);
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

std::expected<pid_t, std::error_code> spawn(const std::string& program,
                                            const std::vector<std::string>& args, const Pipe& out,
                                            const Pipe& err) {
    SpawnSetup setup;
    if (int error = setup.prepare(out.write_end.get(), err.write_end.get()))
        return std::unexpected(std::error_code(error, std::generic_category()));
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH only for a name without a slash.
    if (int error = ::posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attributes(),
                                   argv.data(), environ)) {
        return std::unexpected(std::error_code(error, std::generic_category()));
    }
    return pid;
}

/// One output of the program being read: where its bytes go and how many may be kept.
struct Stream {
    Fd fd;
    std::string* kept = nullptr;  // null: read and dropped
    std::size_t limit = std::numeric_limits<std::size_t>::max();
};

/// Room for `needed` bytes in `kept`, which never holds more than `limit`: doubled as usual, but
/// the whole limit at once when doubling reaches a quarter of it. The last copy is then of less
/// than half the limit, and the limit's pages are touched only as output arrives, so the peak
/// stays near the limit instead of near twice it.
void make_room(std::string& kept, std::size_t needed, std::size_t limit) {
    if (needed <= kept.capacity())
        return;
    const std::size_t doubled = std::max(needed, 2 * kept.capacity());
    kept.reserve(doubled >= limit / 4 ? std::max(needed, limit) : doubled);
}

/// Reads what is available; closes the stream at its end or on an error. False when keeping
/// what was read would pass the stream's limit.
bool drain(Stream& stream) {
    std::array<char, 65536> buffer;
    const ssize_t count = ::read(stream.fd.get(), buffer.data(), buffer.size());
    if (count > 0) {
        if (stream.kept == nullptr)
            return true;
        const auto length = static_cast<std::size_t>(count);
        if (length > stream.limit - stream.kept->size())
            return false;
        make_room(*stream.kept, stream.kept->size() + length, stream.limit);
        stream.kept->append(buffer.data(), length);
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        stream.fd.reset();
    }
    return true;
}

/// The exit status once `pid` has ended, reaped; nothing for another way of ending.
std::optional<int> reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

void kill_and_reap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    reap(pid);
}

/// Milliseconds until `deadline` for poll(), -1 (for ever) without one, 0 once it has passed.
int poll_timeout(std::optional<Clock::time_point> deadline) {
    if (!deadline)
        return -1;
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(remaining.count(), 0));
}

/// Drains both pipes until the program has exited and the kept streams have ended. A dropped
/// stream's end is not waited for: a descendant that outlives the program may hold it open.
/// Fails when the deadline passes or an output passes its limit first (the program is not
/// reaped yet either way).
std::expected<void, std::error_code> wait_for_end(pid_t pid, Stream& out, Stream& err,
                                                  std::optional<Clock::time_point> deadline) {
    // Through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
    Fd exit_notice(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!exit_notice.open())
        return std::unexpected(last_error());
    bool exited = false;
    const auto kept_open = [](const Stream& stream) {
        return stream.kept != nullptr && stream.fd.open();
    };
    while (kept_open(out) || kept_open(err) || !exited) {
        const int timeout = poll_timeout(deadline);
        if (timeout == 0)
            return std::unexpected(std::make_error_code(std::errc::timed_out));
        std::array<pollfd, 3> watched{{{out.fd.get(), POLLIN, 0},
                                       {err.fd.get(), POLLIN, 0},
                                       {exited ? -1 : exit_notice.get(), POLLIN, 0}}};
        const int ready = ::poll(watched.data(), watched.size(), timeout);
        if (ready < 0 && errno != EINTR)
            return std::unexpected(last_error());
        if (ready <= 0)
            continue;
        if (watched[0].revents != 0 && !drain(out))
            return std::unexpected(std::make_error_code(std::errc::file_too_large));
        if (watched[1].revents != 0 && !drain(err))
            return std::unexpected(std::make_error_code(std::errc::file_too_large));
        if (watched[2].revents != 0)
            exited = true;
    }
    return {};
}

}  // namespace

std::expected<Finished, std::error_code> run_process(
    const std::string& program, const std::vector<std::string>& args,
    std::optional<std::chrono::milliseconds> time_limit, OutputBounds bounds) {
    std::optional<Clock::time_point> deadline;
    if (time_limit)
        deadline = Clock::now() + *time_limit;
    auto out_pipe = make_pipe();
    if (!out_pipe)
        return std::unexpected(out_pipe.error());
    auto err_pipe = make_pipe();
    if (!err_pipe)
        return std::unexpected(err_pipe.error());
    const auto pid = spawn(program, args, *out_pipe, *err_pipe);
    if (!pid)
        return std::unexpected(pid.error());
    // Only the child writes now, so the streams end when it (and its children) close them.
    out_pipe->write_end.reset();
    err_pipe->write_end.reset();

    Finished finished;
    Stream out{std::move(out_pipe->read_end), &finished.out, bounds.out_limit};
    Stream err{std::move(err_pipe->read_end), bounds.keep_err ? &finished.err : nullptr,
               bounds.err_limit};
    if (auto waited = wait_for_end(*pid, out, err, deadline); !waited) {
        kill_and_reap(*pid);
        return std::unexpected(waited.error());
    }
    finished.exit_status = reap(*pid);
    return finished;
}

}  // namespace tolvane::process
