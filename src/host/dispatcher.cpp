/*
 * Routes each call by its name and sees that one nobody takes is rejected. Names with the plugin
 * prefix pass the grant and then go to the modules; the rest go to the application's handler.
 */
#include "host/dispatcher.hpp"

#include <fmt/format.h>

namespace tolvane::host {
namespace {

constexpr std::string_view PLUGIN_PREFIX = "plugin:";

}  // namespace

CommandDispatcher::CommandDispatcher(const config::CapabilityGrant& grant,
                                     std::vector<Plugin*> plugins, InvokeHandler handler)
    : grant_(grant), plugins_(std::move(plugins)), handler_(std::move(handler)) {}

void CommandDispatcher::dispatch(Invoke call) const {
    if (call.command.starts_with(PLUGIN_PREFIX)) {
        dispatch_to_plugin(call);
        return;
    }
    // The call is moved into the handler, so what the rejection needs is copied first. The copied
    // responder settles the same promise.
    const auto responder = call.responder;
    const auto command = call.command;
    if (!handler_ || !handler_(std::move(call)))
        responder.reject(fmt::format("Command {} not found", command));
}

void CommandDispatcher::dispatch_to_plugin(Invoke& call) const {
    // The grant is asked about the full name, before any module is looked up.
    if (!grant_.allows(call.command, call.window_label)) {
        call.responder.reject(
            fmt::format("Command {} not allowed on window {}", call.command, call.window_label));
        return;
    }
    const std::string_view name = std::string_view(call.command).substr(PLUGIN_PREFIX.size());
    const auto bar = name.find('|');
    const auto module = name.substr(0, bar);
    // `plugin:event|listen` splits into `event` and `listen`; without a bar the command is empty.
    // A module that returns false lets the search go on.
    const auto command = bar == std::string_view::npos ? std::string_view() : name.substr(bar + 1);
    for (auto* plugin : plugins_) {
        if (plugin->name() == module && plugin->handle(command, call))
            return;
    }
    call.responder.reject(fmt::format("Command {} is not implemented by this host", call.command));
}

}  // namespace tolvane::host
