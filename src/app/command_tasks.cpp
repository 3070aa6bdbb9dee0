/*
 * Turns page calls into awaited commands: the coroutine owns the call, so its responder lives
 * until the work is done, and each return path answers it once.
 */
#include "app/command_tasks.hpp"

#include "app/commands.hpp"
#include "host/command_args.hpp"
#include "json/writer.hpp"

namespace tolvane::app {

asio::awaitable<void> get_current_state_task(host::Invoke call) {
    auto state = co_await get_current_state();
    // The state is already JSON text, so it goes out unquoted, unlike the raw command output,
    // which needs quoting first.
    call.responder.resolve(std::move(state));
}

asio::awaitable<void> run_privileged_command_task(host::Invoke call) {
    auto cmd = host::string_arg(call, "cmd");
    if (!cmd) {
        call.responder.reject(cmd.error());
        co_return;
    }
    auto args = host::string_list_arg(call, "args");
    if (!args) {
        call.responder.reject(args.error());
        co_return;
    }
    auto run = run_privileged_command(std::move(*cmd), std::move(*args));
    const auto result = co_await std::move(run);
    if (!result) {
        call.responder.reject(result.error());
        co_return;
    }
    call.responder.resolve(json::quoted(*result));
}

}  // namespace tolvane::app
