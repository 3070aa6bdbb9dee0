/// Who answers a page call: a host module (checked against the grant) or the application.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "config/capability_grant.hpp"
#include "host/invoke.hpp"
#include "host/plugin.hpp"

namespace tolvane::host {

/// The application's command dispatcher: takes the call and answers true, or answers false
/// for a command it does not know.
using InvokeHandler = std::function<bool(Invoke)>;

class CommandDispatcher {
  public:
    /// `grant` and every plugin must outlive the dispatcher.
    CommandDispatcher(const config::CapabilityGrant& grant, std::vector<Plugin*> plugins,
                      InvokeHandler handler);

    /// "plugin:<module>|<command>" calls go to the module when the grant allows them for the
    /// call's window; any other name goes to the application's handler. Main thread only.
    void dispatch(Invoke call) const;

  private:
    void dispatch_to_plugin(Invoke& call) const;

    const config::CapabilityGrant& grant_;
    std::vector<Plugin*> plugins_;
    InvokeHandler handler_;
};

}  // namespace tolvane::host
