/*
 * Lets copies of a responder share one state, so that the first answer from any thread wins and
 * later ones are dropped.
 */
#include "host/invoke.hpp"

#include <fmt/format.h>

#include <atomic>

#include "json/writer.hpp"

namespace tolvane::host {
namespace {}  // namespace

struct InvokeResponder::State {
    std::string command;
    Sink sink;
    std::atomic<bool> answered = false;

    void answer(InvokeReply reply) {
        // The exchange sets the flag and reads its old value in one step, so two threads cannot
        // both reach the sink.
        if (!answered.exchange(true))
            sink(std::move(reply));
    }

    // Runs when the last copy is gone.
    ~State() {
        if (!answered)
            sink({false, json::quoted(fmt::format("Command {} ended without an answer", command))});
    }
};

InvokeResponder::InvokeResponder(std::string command, Sink sink)
    : state_(std::make_shared<State>(std::move(command), std::move(sink))) {}

void InvokeResponder::resolve(std::string json) const {
    state_->answer({true, std::move(json)});
}

void InvokeResponder::reject(std::string_view message) const {
    state_->answer({false, json::quoted(message)});
}

}  // namespace tolvane::host
