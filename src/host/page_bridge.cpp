#include "host/page_bridge.hpp"

#include <fmt/format.h>

#include "host/app_origin.hpp"
#include "host/bridge_script.hpp"
#include "host/page_message.hpp"
#include "log/log.hpp"

namespace tolvane::host {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib::host";

}  // namespace

PageBridge::PageBridge(const CommandDispatcher& dispatcher, std::shared_ptr<PageChannel> channel,
                       std::string window_label)
    : dispatcher_(dispatcher),
      channel_(std::move(channel)),
      window_label_(std::move(window_label)) {}

void PageBridge::on_message(std::string_view message, std::string_view page_uri) const {
    auto call = parse_page_call(message);
    if (!call) {
        log::warn(LOG_TARGET, "bridge: dropped a message of the page: {}", call.error());
        return;
    }
    InvokeResponder responder(call->command,
                              [channel = channel_, id = call->id](InvokeReply reply) {
                                  channel->run_script(reply_script(id, reply));
                              });
    if (!is_app_local(page_uri)) {
        responder.reject(fmt::format("Command {} not allowed from {}", call->command, page_uri));
        return;
    }
    dispatcher_.dispatch(
        {std::move(call->command), std::move(call->args), window_label_, std::move(responder)});
}

}  // namespace tolvane::host
