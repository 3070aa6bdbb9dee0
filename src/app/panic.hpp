/// Ending the process on a failure it cannot go on from, reported as an unhandled panic.
#pragma once

#include <source_location>
#include <string_view>

namespace tolvane::app {

/// The exit status of a process ended by a panic.
inline constexpr int PANIC_EXIT_STATUS = 101;

/// Writes the panic report of thread `thread_name` to standard error:
/// "thread '<name>' panicked at <file>:<line>:<column>:" and the message on the next line.
void report_panic(std::string_view thread_name, std::string_view message,
                  std::source_location where = std::source_location::current());

/// Reports a panic of the calling thread and ends the process at once with PANIC_EXIT_STATUS.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace tolvane::app
