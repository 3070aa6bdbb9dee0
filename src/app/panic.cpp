/*
 * Formats a panic report in one piece, writes it to standard error and ends the process without
 * unwinding or running exit handlers.
 */
#include "app/panic.hpp"

#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace tolvane::app {

void report_panic(std::string_view thread_name, std::string_view message,
                  std::source_location where) {
    const auto report = fmt::format("thread '{}' panicked at {}:{}:{}:\n{}\n", thread_name,
                                    where.file_name(), where.line(), where.column(), message);
    std::fwrite(report.data(), 1, report.size(), stderr);
}

void panic(std::string_view message, std::source_location where) {
    // Sixteen bytes is Linux's limit for a thread name with its terminator; the unset rest is
    // zero.
    std::array<char, 16> name{'?'};
    // On Linux the main thread's id equals the process id.
    if (::gettid() == ::getpid()) {
        name = {'m', 'a', 'i', 'n'};
    } else {
        pthread_getname_np(pthread_self(), name.data(), name.size());
    }
    report_panic(name.data(), message, where);
    std::fflush(nullptr);
    std::_Exit(PANIC_EXIT_STATUS);
}

}  // namespace tolvane::app
