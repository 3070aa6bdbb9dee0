/// How the run reaches the window: application events out, and a restart.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::app {

class AppHandle {
  public:
    virtual ~AppHandle() = default;
    /// Delivers `event` with its JSON payload to every listener of every page; a failure to
    /// deliver is the host's to swallow.
    virtual void emit(std::string_view event, std::string payload_json) = 0;
    virtual void restart() = 0;
};

}  // namespace tolvane::app
