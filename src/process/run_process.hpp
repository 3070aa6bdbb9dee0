/// Runs an external program to its end, reading both of its outputs while it runs.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace tolvane::process {

/// A program that ran to its end.
struct Finished {
    std::optional<int> exit_status;  // nothing when a signal ended it
    std::string out;
    std::string err;
};

/// Runs `program` (looked up on PATH when it has no slash) with `args`, in a process group of
/// its own, standard input from the null device. Fails with the system's error when the program
/// cannot be started, or with `std::errc::timed_out` when it outlives `time_limit`, in which
/// case it is killed with its process group and reaped.
std::expected<Finished, std::error_code> run_process(
    const std::string& program, const std::vector<std::string>& args,
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

}  // namespace tolvane::process
