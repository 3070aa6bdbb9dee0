/// The web view as the host drives it; the WebKitGTK engine is the one implementation.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tolvane::host {

class WebEngine {
  public:
    /// A message the page posted to the bridge, with the address of the page that posted it.
    using MessageHandler = std::function<void(std::string_view message, std::string_view page_uri)>;

    virtual ~WebEngine() = default;

    /// Adds `script` to every page load of the top frame, at document start, after the scripts
    /// added before it.
    virtual void add_init_script(std::string_view script) = 0;
    virtual void set_message_handler(MessageHandler handler) = 0;
    virtual void navigate(std::string_view url) = 0;
    /// Runs `script` in the current page; main thread only.
    virtual void eval(std::string_view script) = 0;
    /// The address of the current page; main thread only.
    virtual std::string page_uri() const = 0;
};

}  // namespace tolvane::host
