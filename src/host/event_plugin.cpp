/*
 * Checks the page's requests to start or stop listening and echoes the handler's id. It keeps no
 * list of subscriptions: the handlers live in the page, which picks the matching ones when an
 * event arrives.
 */
#include "host/event_plugin.hpp"

#include <algorithm>

#include "host/command_args.hpp"

namespace tolvane::host {
namespace {

class EventPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "event"; }

    bool handle(std::string_view command, Invoke& call) override {
        // False means that the command is unknown here and leaves the answer to the dispatcher.
        // Past this point the result is true even for bad arguments, because the call has then
        // been answered.
        if (command != "listen" && command != "unlisten")
            return false;
        const auto event = string_arg(call, "event");
        if (!event) {
            call.responder.reject(event.error());
            return true;
        }
        if (!is_valid_event_name(*event)) {
            call.responder.reject(
                invalid_args("event", call.command,
                             "event names may hold only letters, digits and `-`, `/`, `:`, `_`"));
            return true;
        }
        const auto handler = unsigned_arg(call, "handler");
        if (!handler) {
            call.responder.reject(handler.error());
            return true;
        }
        call.responder.resolve(std::to_string(*handler));
        return true;
    }
};

}  // namespace

bool is_valid_event_name(std::string_view name) {
    // ASCII only, whatever locale GTK has set.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '/' || c == ':' || c == '_';
    });
}

std::unique_ptr<Plugin> event_plugin() {
    return std::make_unique<EventPlugin>();
}

}  // namespace tolvane::host
