/// A host module the page reaches through "plugin:<name>|<command>" calls.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "host/invoke.hpp"

namespace tolvane::host {

class Plugin {
  public:
    virtual ~Plugin() = default;

    /// The module name in the page's calls, also the key of its settings in the configuration.
    virtual std::string_view name() const = 0;

    /// Called once while the application is built, before the window exists; `context` outlives
    /// the plugin. An error stops the build.
    virtual std::expected<void, std::string> setup(const config::ApplicationContext& context) {
        (void)context;
        return {};
    }

    /// Scripts every page of the window gets at document start, after the bridge.
    virtual std::vector<std::string> page_scripts() const { return {}; }

    /// Answers `call` when `command` (the part after "|") is one of this plugin's, else leaves
    /// the call untouched and returns false. Runs on the main thread.
    virtual bool handle(std::string_view command, Invoke& call) {
        (void)command;
        (void)call;
        return false;
    }
};

}  // namespace tolvane::host
