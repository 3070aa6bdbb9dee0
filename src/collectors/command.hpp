/// Runs an external program and yields its standard output when it succeeds.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::collectors {

/// How long a program may run before it counts as failed.
inline constexpr std::chrono::seconds RUN_COMMAND_TIME_LIMIT{60};

/// Most standard output kept of a program, far above any real listing: a program that writes
/// more counts as failed, so a runaway one cannot exhaust memory.
inline constexpr std::size_t RUN_COMMAND_OUTPUT_LIMIT = std::size_t{256} << 20;

/// Runs `program` (looked up on PATH when it has no slash) with `args`, standard input from the
/// null device, standard error read and dropped. Returns its standard output, invalid UTF-8
/// replaced by U+FFFD, when it exits with status 0 within `time_limit`; otherwise nothing (a
/// program still running then is killed with its process group). A program that writes more
/// than `output_limit` bytes to standard output is killed the same way, gives nothing and is
/// the one failure logged (at warn).
std::optional<std::string> run_command(
    const std::string& program, const std::vector<std::string>& args,
    std::chrono::milliseconds time_limit = RUN_COMMAND_TIME_LIMIT,
    std::size_t output_limit = RUN_COMMAND_OUTPUT_LIMIT);

}  // namespace tolvane::collectors
