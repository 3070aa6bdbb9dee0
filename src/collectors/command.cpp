#include "collectors/command.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "text/utf8.hpp"

extern char** environ;

namespace tolvane::collectors {
namespace {

using Clock = std::chrono::steady_clock;

/// A file descriptor closed on destruction.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

struct Pipe {
    Fd read_end;
    Fd write_end;
};

std::optional<Pipe> make_pipe() {
    int fds[2];
    // Close-on-exec, so programs started meanwhile by other threads do not hold our ends open.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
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

    bool prepare(int stdout_fd, int stderr_fd) {
        // A process group of its own, so a program killed at the time limit takes its children.
        return ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY,
                                                  0) == 0 &&
               ::posix_spawn_file_actions_adddup2(&actions_, stdout_fd, STDOUT_FILENO) == 0 &&
               ::posix_spawn_file_actions_adddup2(&actions_, stderr_fd, STDERR_FILENO) == 0 &&
               ::posix_spawnattr_setpgroup(&attributes_, 0) == 0 &&
               ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP) == 0;
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

std::optional<pid_t> spawn(const std::string& program, const std::vector<std::string>& args,
                           const Pipe& out, const Pipe& err) {
    SpawnSetup setup;
    if (!setup.prepare(out.write_end.get(), err.write_end.get()))
        return std::nullopt;
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH only for a name without a slash.
    if (::posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(),
                       environ) != 0) {
        return std::nullopt;
    }
    return pid;
}

/// Reads what is available; closes `fd` at the end of the stream or on an error.
void drain(Fd& fd, std::string* sink) {
    std::array<char, 65536> buffer;
    const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
    if (count > 0) {
        if (sink)
            sink->append(buffer.data(), static_cast<std::size_t>(count));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.reset();
    }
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

/// Drains both pipes until both streams end and the program has exited, or the deadline
/// passes. Returns whether the program has ended (it is not reaped yet).
bool wait_for_end(pid_t pid, Fd& out, Fd& err, std::string& output, Clock::time_point deadline) {
    // Through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
    Fd exit_notice(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!exit_notice.open())
        return false;
    bool exited = false;
    while (out.open() || err.open() || !exited) {
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0)
            return false;
        std::array<pollfd, 3> watched{{{out.get(), POLLIN, 0},
                                       {err.get(), POLLIN, 0},
                                       {exited ? -1 : exit_notice.get(), POLLIN, 0}}};
        const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(remaining));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        if (watched[0].revents != 0)
            drain(out, &output);
        if (watched[1].revents != 0)
            drain(err, nullptr);
        if (watched[2].revents != 0)
            exited = true;
    }
    return true;
}

}  // namespace

std::optional<std::string> run_command(const std::string& program,
                                       const std::vector<std::string>& args,
                                       std::chrono::milliseconds time_limit) {
    const auto deadline = Clock::now() + time_limit;
    auto out = make_pipe();
    auto err = make_pipe();
    if (!out || !err)
        return std::nullopt;
    const auto pid = spawn(program, args, *out, *err);
    if (!pid)
        return std::nullopt;
    // Only the child writes now, so the streams end when it (and its children) close them.
    out->write_end.reset();
    err->write_end.reset();

    std::string output;
    if (!wait_for_end(*pid, out->read_end, err->read_end, output, deadline)) {
        kill_and_reap(*pid);
        return std::nullopt;
    }
    if (reap(*pid) != 0)
        return std::nullopt;
    return text::utf8_lossy(output);
}

}  // namespace tolvane::collectors
