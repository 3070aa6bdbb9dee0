/// A program started by a test in a process group of its own, its output read line by line.
#pragma once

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

class ChildProcess {
  public:
    /// Starts `argv` with the test's environment changed by `environment` (an empty value
    /// unsets the variable); standard output and standard error both become `lines()`.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& environment);
    /// Kills the whole process group and reaps the program.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::vector<std::string> lines() const;

    /// The first line so far or within `bound` for which `matches` holds.
    std::optional<std::string> wait_for_line(const std::function<bool(std::string_view)>& matches,
                                             std::chrono::milliseconds bound);

    /// The exit status when the program ends within `bound` (128 + signal when killed).
    std::optional<int> wait_for_exit(std::chrono::milliseconds bound);

  private:
    void read_output(int fd, int stop);

    int pid_ = -1;
    int exited_fd_ = -1;     // a pidfd: readable once the program has ended
    int stop_reading_ = -1;  // write end of a pipe that ends the reader
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool output_closed_ = false;
    std::optional<int> status_;
};

}  // namespace tolvane::testing
