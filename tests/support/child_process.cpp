/*
 * Starts a program in a process group of its own and turns its output pipe into a list of lines
 * that a test can wait on. The constructor makes the pipes, spawns the program and hands the read
 * ends of the output and stop pipes to a thread in read_output. That thread appends to lines_
 * under mutex_ and signals changed_, on which wait_for_line, next_line and wait_for_exit wait. The
 * program's end is tracked apart from its output's end, since a helper may hold the pipe open
 * longer: reap polls a pidfd and collects the status once.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace tolvane::testing {
namespace {

// Inherited entries not named in the changes come first, then the changes that have a value. With
// A=0 and B=2 inherited, and changes that map A to 1 and B to nothing, both old entries go and
// only A=1 is added.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!changes.contains(std::string(text.substr(0, text.find('=')))))
            entries.emplace_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty())
            entries.push_back(name + "=" + value);
    }
    return entries;
}

// The result points into the buffers of texts, so texts must stay alive and unchanged while it is
// used. The closing null is how the spawn call finds the end of the array.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& environment,
                           ChildStreams streams) {
    int output[2];
    int stop[2];
    int input[2] = {-1, -1};
    // Close-on-exec keeps programs from inheriting the raw pipe ends, while the copies made by the
    // dup2 actions stay open. A stray write end in a child would keep the reader from seeing the
    // end of the output.
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0 ||
        (streams.input && ::pipe2(input, O_CLOEXEC) != 0))
        throw std::system_error(errno, std::generic_category(), "pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.input)
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (streams.errors_in_lines)
        posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the program's own pid, which lets the destructor
    // signal the whole group through -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);

    auto args = argv;
    auto env = environment_with(environment);
    // posix_spawnp returns the error number instead of setting errno, so failure is what gets
    // reported. The temporary pointer arrays last until the end of this full expression, which
    // covers the call.
    const int failure = ::posix_spawnp(&pid_, args.front().c_str(), &actions, &attributes,
                                       pointers(args).data(), pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(output[1]);
    // The parent gives up its copies of the program's ends. Keeping output[1] would stop
    // read_output from ever seeing end of file, and keeping input[0] would hide from write_line
    // that the program no longer reads.
    if (streams.input)
        ::close(input[0]);
    if (failure != 0) {
        // The destructor does not run when the constructor throws, so the remaining ends are
        // closed by hand. input[1] is -1 when no input pipe was asked for.
        for (const int fd : {output[0], stop[0], stop[1], input[1]})
            if (fd >= 0)
                ::close(fd);
        throw std::runtime_error("cannot start " + argv.front() + ": " + std::strerror(failure));
    }
    input_ = input[1];
    // A pidfd can be polled with a time limit, which waitpid does not offer.
    exited_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    stop_reading_ = stop[1];
    // The reader takes over both read ends and closes them when it stops.
    reader_ = std::thread([this, fd = output[0], stop = stop[0]] { read_output(fd, stop); });
}

ChildProcess::~ChildProcess() {
    ::kill(-pid_, SIGKILL);
    (void)reap(std::chrono::seconds(10));
    // A helper outside the group may still hold the output open: stop reading regardless.
    ::close(stop_reading_);
    // Closing the stop pipe's write end woke the reader's poll, so this join can end. Joining
    // before that close could block for as long as a helper holds the output.
    reader_.join();
    ::close(exited_fd_);
    if (input_ >= 0)
        ::close(input_);
}

// Text after the last line end is carried over to the next read: "ab\ncd" yields the line "ab" and
// keeps "cd" until its line end or the end of the output.
void ChildProcess::read_output(int fd, int stop) {
    std::string pending;
    char chunk[4096];
    while (true) {
        pollfd fds[] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno == EINTR)
            continue;
        // Stopping gives way to output that is ready, so what the pipe already holds is read
        // first.
        if (fds[1].revents != 0 && fds[0].revents == 0)
            break;
        const ssize_t size = ::read(fd, chunk, sizeof chunk);
        // Zero means that every write end is closed. An interrupted read is tried again, and other
        // errors end the reading.
        if (size == 0 || (size < 0 && errno != EINTR))
            break;
        if (size < 0)
            continue;
        pending.append(chunk, static_cast<std::size_t>(size));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::lock_guard lock(mutex_);
            lines_.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            changed_.notify_all();
        }
    }
    ::close(fd);
    ::close(stop);
    std::lock_guard lock(mutex_);
    // A last line without a line end still counts. It is added under the same lock as
    // output_closed_, so a waiter that sees the output closed also sees this line.
    if (!pending.empty())
        lines_.push_back(pending);
    output_closed_ = true;
    changed_.notify_all();
}

std::vector<std::string> ChildProcess::lines() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can go through it while the reader keeps appending.
    return lines_;
}

std::string ChildProcess::output() const {
    std::string text;
    for (const auto& line : lines())
        text += line + "\n";
    return text;
}

std::optional<std::string> ChildProcess::wait_for_line(
    const std::function<bool(std::string_view)>& matches, std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    // Kept across wake-ups, so each line is tested once per call. The predicate runs with mutex_
    // held and must not call back into members that lock it, such as lines().
    std::size_t checked = 0;
    std::optional<std::string> found;
    changed_.wait_for(lock, bound, [&] {
        for (; checked < lines_.size(); ++checked) {
            if (matches(lines_[checked])) {
                found = lines_[checked];
                return true;
            }
        }
        // Closed output ends the wait early, with found still empty.
        return output_closed_;
    });
    return found;
}

std::optional<std::string> ChildProcess::next_line(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    // Lines left after the output has closed are still handed out. With two lines and closed
    // output, two calls return them and the third returns nothing at once.
    if (!changed_.wait_for(lock, bound,
                           [&] { return next_line_ < lines_.size() || output_closed_; }) ||
        next_line_ == lines_.size())
        return std::nullopt;
    return lines_[next_line_++];
}

void ChildProcess::write_line(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    // Without an input pipe input_ is -1, so the write fails and this throws.
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::system_error(errno, std::generic_category(), "write to the program");
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds bound) {
    // Taken before reaping so that both waits share one bound: if the program ends 3 s into a
    // bound of 5 s, its output gets the other 2 s.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const auto status = reap(bound);
    if (status) {
        std::unique_lock lock(mutex_);
        // The result is ignored on purpose: the status is returned even if the output is still
        // open.
        changed_.wait_until(lock, deadline, [&] { return output_closed_; });
    }
    return status;
}

std::optional<int> ChildProcess::reap(std::chrono::milliseconds bound) {
    // waitpid can collect a child only once, so later calls, the destructor's included, answer
    // from the stored status.
    if (status_)
        return status_;
    pollfd exited{exited_fd_, POLLIN, 0};
    if (::poll(&exited, 1, static_cast<int>(bound.count())) != 1)
        return std::nullopt;
    int raw = 0;
    // Does not block, since the pidfd has already reported the program's end.
    if (::waitpid(pid_, &raw, 0) != pid_)
        return std::nullopt;
    // A normal exit with 3 gives 3, and death by SIGKILL, signal 9, gives 128 + 9 = 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status_;
}

}  // namespace tolvane::testing
