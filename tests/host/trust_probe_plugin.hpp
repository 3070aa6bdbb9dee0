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
/// bridge's message handler in the shapes a call could take and through its parent's bridge,
/// then posts "posted <marker>" to its parent.
std::string attack_frame_page(std::string_view marker);

/// A top-level page without the bridge that posts `echo top-direct` as `attack_frame_page` does,
/// and `echo top-pagehide` from pagehide while it navigates back to the app's page.
std::string attack_top_page();

/// How the probe's first load leaves: `back_through_foreign_top` leaves to `foreign_origin` +
/// "/top.html", which comes back to the app's page; otherwise it goes to the app's page at once
/// and the second load tries to go to that foreign top page.
struct TrustProbeRoute {
    std::string foreign_origin;
    bool back_through_foreign_top = false;
};

/// In the first load: the page's own call `echo own-first` ({"step":"own"}), a call the host
/// cannot decode ({"step":"undecodable"}), frames of `attack_frame_page` from data:, from
/// `foreign_origin` + "/frame.html" and from a sandboxed srcdoc ({"step":"frames"} once the host
/// has seen them, or with `back_through_foreign_top` once each has posted), then, while leaving,
/// calls from pagehide through its bridge (its outcome reported as {"step":"pagehide-bridge"}
/// if the leaving page still can) and straight to the handler. In the second load
/// (address query "stage=second"): the page's own call `echo own-second`, then
/// {"step":"navigating"} and, unless `back_through_foreign_top`, the navigation to the foreign
/// top page.
std::unique_ptr<host::Plugin> trust_probe_plugin(TrustProbeRoute route);

/// For a test program only: lets every navigation of the window's web view through, as if the
/// host's navigation policy were broken, so that the bridge's own checks meet foreign pages.
/// Call before the event loop runs.
void let_every_navigation_through();

}  // namespace tolvane::testing
