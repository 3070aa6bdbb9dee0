/// Runs an external program to its end, reading both of its outputs while it runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <limits>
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

/// How much of a program's output is kept.
struct OutputBounds {
    /// Most bytes of standard output kept; a program that writes more is killed with its process
    /// group and the run fails with `std::errc::file_too_large`.
    std::size_t out_limit = std::numeric_limits<std::size_t>::max();
    /// Whether standard error is kept in `Finished::err`; otherwise it is read and dropped, and
    /// its end is not waited for once the program has exited and standard output has ended.
    bool keep_err = true;
    /// Most bytes of standard error kept, with the same failure as `out_limit`.
    std::size_t err_limit = std::numeric_limits<std::size_t>::max();
};

/// Runs `program` (looked up on PATH when it has no slash) with `args`, in a process group of
/// its own, standard input from the null device. Fails with the system's error when the program
/// cannot be started, with `std::errc::timed_out` when it outlives `time_limit`, or as `bounds`
/// tells; a program stopped early is killed with its process group and reaped.
std::expected<Finished, std::error_code> run_process(
    const std::string& program, const std::vector<std::string>& args,
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt, OutputBounds bounds = {});

}  // namespace tolvane::process
