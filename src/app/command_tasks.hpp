/// One task per accepted page call: decode the arguments, run the command, answer the page.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "host/invoke.hpp"

namespace tolvane::app {

namespace asio = boost::asio;

/// Answers with the CurrentState JSON; the call's arguments are ignored.
asio::awaitable<void> get_current_state_task(host::Invoke call);

/// Decodes `cmd` (text) then `args` (list of texts); a bad one rejects the call with the host's
/// argument error and nothing is run. Otherwise answers with the output as a JSON string, or
/// rejects with the error text.
asio::awaitable<void> run_privileged_command_task(host::Invoke call);

}  // namespace tolvane::app
