/// The way from any thread to the window's page: scripts queued for the main thread.
#pragma once

#include <memory>
#include <string>

#include "host/web_engine.hpp"

namespace tolvane::host {

class PageChannel : public std::enable_shared_from_this<PageChannel> {
  public:
    /// Scripts run in `engine` from now on; main thread only.
    void attach(WebEngine& engine);
    /// Scripts queued from now on are dropped; main thread only.
    void detach();

    /// Runs `script` in the page on the main thread, in the order of the calls; dropped when no
    /// page is attached by then, or when the page shown is not of the app-local origin, which
    /// must not see the run's data. Any thread.
    void run_script(std::string script);

  private:
    WebEngine* engine_ = nullptr;  // touched on the main thread only
};

}  // namespace tolvane::host
