/*
 * Replaces the logger a test installed with one that discards everything.
 */
#include "logger_environment.hpp"

#include "log/setup.hpp"

namespace tolvane::testing {

CleanLoggerEnvironment::~CleanLoggerEnvironment() {
    log::install("off", log::WriteStyle::Never, [](std::string_view) {});
}

}  // namespace tolvane::testing
