/*
 * Matches the command name and spawns the matching task without waiting for it; the name is
 * compared before the call is moved away, and false leaves the call unanswered.
 */
#include "app/command_tasks.hpp"
#include "app/start_up.hpp"
#include "host/async_runtime.hpp"

namespace tolvane::app {

bool invoke_handler(host::Invoke call) {
    if (call.command == "get_current_state") {
        auto task = get_current_state_task(std::move(call));
        host::async_runtime().spawn(std::move(task));
        return true;
    }
    if (call.command == "run_privileged_command") {
        auto task = run_privileged_command_task(std::move(call));
        host::async_runtime().spawn(std::move(task));
        return true;
    }
    return false;
}

}  // namespace tolvane::app
