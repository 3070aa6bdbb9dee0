/// For test programs only: the web view of the program's window, reached from outside the host.
#pragma once

#include <webkit/webkit.h>

#include <functional>

namespace tolvane::testing {

/// Runs `change` on the web view of each open window on the first turn of the event loop, once
/// the window is open and long before its page has loaded. Call before the event loop runs.
void change_the_web_view(std::function<void(WebKitWebView*)> change);

}  // namespace tolvane::testing
