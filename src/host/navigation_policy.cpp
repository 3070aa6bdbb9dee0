/*
 * Decides where the web view may go: only app-local addresses load, and only in the view itself.
 * Other navigations and all requests for new windows are refused and logged.
 */
#include "host/navigation_policy.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "host/app_origin.hpp"
#include "log/log.hpp"

namespace tolvane::host {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib::host";
// A data: address can be megabytes long; its beginning says enough in a log line.
constexpr std::size_t LOGGED_ADDRESS_LIMIT = 256;

std::string loggable(std::string_view uri) {
    if (uri.size() <= LOGGED_ADDRESS_LIMIT)
        return std::string(uri);
    // An address of 400 bytes is logged as its first 256 followed by `... (400 bytes)`.
    return fmt::format("{}... ({} bytes)", uri.substr(0, LOGGED_ADDRESS_LIMIT), uri.size());
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    // A response decision is not a navigation decision, so the cast below would not fit it. FALSE
    // leaves it to WebKit's default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A string view must not be built from a null pointer.
    const std::string_view address = uri != nullptr ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_local(address)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    log::warn(LOG_TARGET, "navigation: refused {}{}", loggable(address),
              type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? " in a new window" : "");
    webkit_policy_decision_ignore(decision);
    // TRUE tells WebKit that the decision has been made.
    return TRUE;
}

}  // namespace

void refuse_foreign_navigations(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace tolvane::host
