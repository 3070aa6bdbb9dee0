/// A host module for tests only: a script in the page that tries, as an attacker would, to reach
/// the host's commands from documents other than the app's current page, and reports on the
/// console as lines "TOLVANE-PROBE <json>" (the prefix of probe_plugin.hpp).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/plugin.hpp"

namespace tolvane::testing {

/// A page without the bridge that posts the privileged call `echo <marker>` straight to the
/// bridge's message handler, in the shapes a call could take, and through its parent's bridge,
/// then posts "posted <marker>" to its parent.
std::string attack_page(std::string_view marker);

/// In the first load: the page's own call `echo own-first` ({"step":"own"}), a call the host
/// cannot decode ({"step":"undecodable"}), frames of attack pages from data:, from
/// `foreign_origin` + "/frame.html" and from a sandboxed srcdoc ({"step":"frame"} for each that
/// loads or posts, {"step":"frames"} once each has), then, while navigating to the second load,
/// calls from pagehide through its bridge and straight to the handler. In the second load: the
/// page's own call `echo own-second`, then a navigation of the top frame to `foreign_origin` +
/// "/top.html" ({"step":"navigating"}).
std::unique_ptr<host::Plugin> trust_probe_plugin(std::string foreign_origin);

}  // namespace tolvane::testing
