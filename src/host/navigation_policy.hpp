/// What the web view may load: documents of the app-local origin, nothing else.
#pragma once

#include <webkit/webkit.h>

namespace tolvane::host {

/// Refuses every navigation of `view`, of the top frame or of a subframe, to an address outside
/// the app-local origin (data:, blob:, about: and other opaque origins included) and every new
/// window, each with a warning that names the address.
void refuse_foreign_navigations(WebKitWebView* view);

}  // namespace tolvane::host
