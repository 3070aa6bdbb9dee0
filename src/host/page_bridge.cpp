/*
 * Admits a page message only with the proof of the document shown, then dispatches its call with a
 * responder that answers by script. `prepare_load` and `commit_load` move the proof in two stages,
 * so an abandoned load leaves the current document working.
 */
#include "host/page_bridge.hpp"

#include <fmt/format.h>

#include <utility>

#include "host/bridge_script.hpp"
#include "host/load_proof.hpp"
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

std::string PageBridge::prepare_load() {
    next_proof_ = new_load_proof();
    return next_proof_;
}

void PageBridge::commit_load() {
    // Advances the load number, which makes the channel drop replies bound to earlier loads.
    channel_->commit_load();
    // A document that got no proof of ours (none was prepared) counts for nothing.
    proof_ = std::exchange(next_proof_, std::string());
}

void PageBridge::on_message(std::string_view message) const {
    const auto parts = split_page_message(message);
    if (!proof_matches(proof_, parts.proof)) {
        log::warn(LOG_TARGET,
                  "bridge: refused a message that does not come from the current page's bridge "
                  "({} bytes)",
                  message.size());
        return;
    }
    // The id is checked before the call is decoded, because a rejection needs an id to reach its
    // caller.
    const auto id = parse_call_id(parts.id);
    if (!id) {
        log::warn(LOG_TARGET, "bridge: dropped a message of the page: {}", id.error());
        return;
    }
    auto call = decode_page_call(parts.call);
    // The load is captured now, not when the reply comes: a call made in load 3 and answered after
    // load 4 is committed is dropped.
    InvokeResponder responder(
        call ? call->command : std::string(),
        [channel = channel_, load = channel_->current_load(), id = *id](InvokeReply reply) {
            channel->run_script_in_load(load, reply_script(id, reply));
        });
    if (!call) {
        responder.reject(fmt::format("The call cannot be decoded: {}", call.error()));
        return;
    }
    // The responder holds its own copy of the command, so the original can be moved out here.
    dispatcher_.dispatch(
        {std::move(call->command), std::move(call->args), window_label_, std::move(responder)});
}

}  // namespace tolvane::host
