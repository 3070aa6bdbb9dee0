/// The host's event module: the page's subscriptions to application events.
#pragma once

#include <memory>
#include <string_view>

#include "host/plugin.hpp"

namespace tolvane::host {

/// Letters, digits, "-", "/", ":" and "_"; not empty.
bool is_valid_event_name(std::string_view name);

/// "listen" and "unlisten" with {"event": name, "handler": id}: the page keeps its handlers,
/// the host checks the call and answers with the handler's id.
std::unique_ptr<Plugin> event_plugin();

}  // namespace tolvane::host
