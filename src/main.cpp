// The process entry: the logger, the two start-up lines, then the desktop application.
#include <string>
#include <vector>

#include "app/debug_list.hpp"
#include "app/start_up.hpp"
#include "host/framework.hpp"
#include "host/process_arguments.hpp"
#include "log/log.hpp"
#include "log/setup.hpp"
#include "text/utf8.hpp"

namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic";

// Control must not come back from `run_application`: returning from a [[noreturn]] function is
// undefined behaviour.
[[noreturn]] void program_main() {
    using namespace tolvane;
    // Has to precede the first log call: until then the maximum level is Off, and both start-up
    // lines would be dropped without being formatted.
    log::setup_from_environment();
    std::vector<std::string> arguments;
    for (const auto& argument : host::process_arguments())
        arguments.push_back(text::utf8_lossy(argument));
    log::info(LOG_TARGET, "Starting Tolvane Diagnostic, args: {}", app::debug_list(arguments));
    log::info(LOG_TARGET, "Running the desktop application on {}", host::framework_description());
    app::run_application();
}

}  // namespace

int main() {
    program_main();
}
