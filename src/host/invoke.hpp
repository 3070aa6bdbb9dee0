/// One call of the page: a command name, its JSON arguments and the way back to its promise.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolvane::host {

/// How the page's promise settles: resolved or rejected, with a JSON value as text.
struct InvokeReply {
    bool ok = false;
    std::string json;
};

/// Settles one page promise, from any thread, at most once. A call whose every copy of the
/// responder is dropped unanswered is rejected, so the page never waits for ever.
class InvokeResponder {
  public:
    using Sink = std::function<void(InvokeReply)>;

    InvokeResponder(std::string command, Sink sink);

    /// Resolves with `json`, a JSON text.
    void resolve(std::string json) const;
    /// Rejects with `message` as a JSON string.
    void reject(std::string_view message) const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

struct Invoke {
    std::string command;
    nlohmann::json args;  // the arguments object
    std::string window_label;
    InvokeResponder responder;
};

}  // namespace tolvane::host
