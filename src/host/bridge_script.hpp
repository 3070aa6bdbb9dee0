/// The page's side of the bridge, and the scripts that carry replies and events to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/invoke.hpp"

namespace tolvane::host {

/// The name of the script message handler the page posts its calls to.
inline constexpr std::string_view BRIDGE_MESSAGE_HANDLER = "tolvane";

/// Defines `window.__TOLVANE__` with `invoke(command, args)`, `listen(event, handler)` and
/// `unlisten(event, id)`. A call is posted as "<proof> <id> <call>" (see page_message.hpp), with
/// the load's `proof`; handlers receive {event, id, payload}. Once the page hides, it is being
/// left: `invoke` then rejects and sends nothing.
std::string bridge_script(std::string_view proof);

/// Settles the page's promise of call `id`.
std::string reply_script(std::uint64_t id, const InvokeReply& reply);

/// Hands `event` with its JSON payload to every listener of the page.
std::string event_script(std::string_view event, std::string_view payload_json);

}  // namespace tolvane::host
