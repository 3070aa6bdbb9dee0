/// The web view as the host drives it; the WebKitGTK engine is the one implementation.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::host {

class WebEngine {
  public:
    /// A message posted to the bridge's handler, by any frame of any document.
    using MessageHandler = std::function<void(std::string_view message)>;
    /// The top frame starts loading a new document, which does not exist yet and may never:
    /// the load can fail or be abandoned before its document is shown.
    using LoadStartedHandler = std::function<void()>;
    /// The document of the load started last is now the one shown in the top frame.
    using LoadCommittedHandler = std::function<void()>;

    virtual ~WebEngine() = default;

    /// The scripts every document of the app-local origin in the top frame gets at document
    /// start from the next load on, in this order; no other document gets any.
    virtual void set_page_scripts(const std::vector<std::string>& scripts) = 0;
    virtual void set_message_handler(MessageHandler handler) = 0;
    virtual void set_load_started_handler(LoadStartedHandler handler) = 0;
    virtual void set_load_committed_handler(LoadCommittedHandler handler) = 0;
    virtual void navigate(std::string_view url) = 0;
    /// Runs `script` in the current page; main thread only.
    virtual void eval(std::string_view script) = 0;
    /// The address of the current page; main thread only.
    virtual std::string page_uri() const = 0;
};

}  // namespace tolvane::host
