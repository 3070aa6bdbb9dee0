/// The way from any thread to the window's page: scripts queued for the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/web_engine.hpp"

namespace tolvane::host {

class PageChannel : public std::enable_shared_from_this<PageChannel> {
  public:
    /// Scripts run in `engine` from now on; main thread only.
    void attach(WebEngine& engine);
    /// Scripts queued from now on are dropped; main thread only.
    void detach();

    /// A new document is now the one shown in the top frame; the number of its load. Main
    /// thread only.
    std::uint64_t commit_load();
    /// The number of the load the page's calls come from now; main thread only.
    std::uint64_t current_load() const { return load_; }

    /// Runs `script` in the page on the main thread, in the order of the calls; dropped when no
    /// page is attached by then, or when the page shown is not of the app-local origin, which
    /// must not see the run's data. Any thread.
    void run_script(std::string script);
    /// Like `run_script`, and dropped too once a document after load `load` is shown: a reply
    /// belongs to the document that made the call. Any thread.
    void run_script_in_load(std::uint64_t load, std::string script);

  private:
    void post(std::optional<std::uint64_t> load, std::string script);

    WebEngine* engine_ = nullptr;  // touched on the main thread only
    std::uint64_t load_ = 0;       // touched on the main thread only
};

}  // namespace tolvane::host
