/// Responders for test calls that keep every reply they are given.
#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/invoke.hpp"

namespace tolvane::testing {

// Replies are kept in the order they arrive, behind a mutex, so responders may answer from other
// threads.
class RecordedReplies {
  public:
    host::InvokeResponder responder(std::string command) {
        // The responder shares ownership of the state, so a reply that arrives after the recorder
        // is gone still has a place to go.
        return host::InvokeResponder(std::move(command), [state = state_](host::InvokeReply reply) {
            std::lock_guard lock(state->mutex);
            state->replies.push_back(std::move(reply));
        });
    }

    host::Invoke call(std::string command, nlohmann::json args, std::string window = "main") {
        // Made first, from a copy of `command`, because the next line moves it away.
        auto answer = responder(command);
        return {std::move(command), std::move(args), std::move(window), std::move(answer)};
    }

    std::vector<host::InvokeReply> replies() const {
        std::lock_guard lock(state_->mutex);
        return state_->replies;
    }

  private:
    struct State {
        std::mutex mutex;
        std::vector<host::InvokeReply> replies;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tolvane::testing
