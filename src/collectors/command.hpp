/// Runs an external program and yields its standard output when it succeeds.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::collectors {

/// How long a program may run before it counts as failed.
inline constexpr std::chrono::seconds RUN_COMMAND_TIME_LIMIT{60};

/// Runs `program` (looked up on PATH when it has no slash) with `args`, standard input from the
/// null device. Returns its standard output, invalid UTF-8 replaced by U+FFFD, when it exits
/// with status 0 within `time_limit`; otherwise nothing (a program still running then is killed
/// with its process group). Writes no log line.
std::optional<std::string> run_command(
    const std::string& program, const std::vector<std::string>& args,
    std::chrono::milliseconds time_limit = RUN_COMMAND_TIME_LIMIT);

}  // namespace tolvane::collectors
