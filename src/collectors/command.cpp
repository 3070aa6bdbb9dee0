/*
 * Wraps the process runner for collectors that need only a program's output: each kind of failure
 * becomes an empty result.
 */
#include "collectors/command.hpp"

#include <system_error>
#include <utility>

#include "log/log.hpp"
#include "process/run_process.hpp"
#include "text/utf8.hpp"

namespace tolvane::collectors {

std::optional<std::string> run_command(const std::string& program,
                                       const std::vector<std::string>& args,
                                       std::chrono::milliseconds time_limit,
                                       std::size_t output_limit) {
    auto finished = process::run_process(program, args, time_limit,
                                         {.out_limit = output_limit, .keep_err = false});
    // Only warns; the error then takes the same way out as the others below.
    if (!finished && finished.error() == std::errc::file_too_large) {
        log::warn("tolvane_diagnostic_lib::collectors",
                  "run_command: {} wrote more than {} bytes to standard output, stopped it",
                  program, output_limit);
    }
    // The first test guards the second: without a finished process there is no exit status to
    // read.
    if (!finished || finished->exit_status != 0)
        return std::nullopt;
    return text::utf8_lossy_owned(std::move(finished->out));
}

}  // namespace tolvane::collectors
