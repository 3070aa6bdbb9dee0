// Restarts itself once: prints its arguments on each start, and whether a descriptor it left
// open before the restart reached the new program.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/debug_list.hpp"
#include "host/process_arguments.hpp"
#include "host/restart.hpp"

int main() {
    const auto arguments = tolvane::host::process_arguments();
    std::printf("start %s\n", tolvane::app::debug_list(arguments).c_str());
    if (const char* left_open = std::getenv("RESTART_PROBE_FD")) {
        const bool inherited = ::fcntl(std::atoi(left_open), F_GETFD) != -1;
        std::printf("descriptor %s\n", inherited ? "inherited" : "closed");
        return 0;
    }
    const int descriptor = ::open("/dev/null", O_RDONLY);
    ::setenv("RESTART_PROBE_FD", std::to_string(descriptor).c_str(), 1);
    const auto failure = tolvane::host::restart_process();
    std::printf("restart failed: %s\n", failure.c_str());
    return 1;
}
