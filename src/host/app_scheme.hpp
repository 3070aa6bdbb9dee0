/// The app-local origin: the page's files served to the web view from the embedded table.
#pragma once

#include <webkit/webkit.h>

#include "assets/embedded_asset_table.hpp"

namespace tolvane::host {

/// Registers the app-local scheme with `context`, secure and open to CORS, answering every
/// request with `resolve_asset`. `assets` must outlive the context.
void serve_app_scheme(WebKitWebContext* context, const assets::EmbeddedAssetTable& assets);

}  // namespace tolvane::host
