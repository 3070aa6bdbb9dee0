/// A program started by a test in a process group of its own, its output read line by line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tolvane::testing {

/// Where the program's standard input comes from and whether its standard error is read.
struct ChildStreams {
    /// A pipe fed by `write_line`; otherwise /dev/null.
    bool input = false;
    /// Standard error among `lines()`; otherwise it stays the test's own.
    bool errors_in_lines = true;
};

class ChildProcess {
  public:
    /// Starts `argv` with the test's environment changed by `environment` (an empty value
    /// unsets the variable); standard output (and by default standard error) become `lines()`.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& environment = {},
                 ChildStreams streams = {});
    /// Kills the whole process group and reaps the program.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    std::vector<std::string> lines() const;
    /// `lines()` as one text, each line ended by a line end: for failure messages.
    std::string output() const;

    /// The first line so far or within `bound` for which `matches` holds.
    std::optional<std::string> wait_for_line(const std::function<bool(std::string_view)>& matches,
                                             std::chrono::milliseconds bound);

    /// The line after the one `next_line` last gave (the first line at first), once it comes
    /// within `bound`.
    std::optional<std::string> next_line(std::chrono::milliseconds bound);

    /// Writes `line` and a line end to the program's standard input (`ChildStreams::input`).
    void write_line(std::string_view line);

    /// The exit status when the program ends within `bound` (128 + signal when killed); by then
    /// its output is read to the end unless something it started still holds it open.
    std::optional<int> wait_for_exit(std::chrono::milliseconds bound);

  private:
    void read_output(int fd, int stop);
    /// The exit status once the program has ended within `bound`, its output aside.
    std::optional<int> reap(std::chrono::milliseconds bound);

    pid_t pid_ = -1;
    int exited_fd_ = -1;     // a pidfd: readable once the program has ended
    int stop_reading_ = -1;  // write end of a pipe that ends the reader
    int input_ = -1;         // write end of the program's standard input, when it has one
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::size_t next_line_ = 0;
    bool output_closed_ = false;
    std::optional<int> status_;
};

}  // namespace tolvane::testing
