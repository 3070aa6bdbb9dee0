#include "collectors/command.hpp"

#include "process/run_process.hpp"
#include "text/utf8.hpp"

namespace tolvane::collectors {

std::optional<std::string> run_command(const std::string& program,
                                       const std::vector<std::string>& args,
                                       std::chrono::milliseconds time_limit) {
    const auto finished = process::run_process(program, args, time_limit);
    if (!finished || finished->exit_status != 0)
        return std::nullopt;
    return text::utf8_lossy(finished->out);
}

}  // namespace tolvane::collectors
