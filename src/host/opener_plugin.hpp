/// The URL opener: links and URLs of the page go to the desktop's default handler.
#pragma once

#include <memory>

#include "host/plugin.hpp"

namespace tolvane::host {

/// Module "opener": "open_url" with {"url": text} within the grant's URL scope, and a click
/// handler that sends http, https, mailto and tel links opened in a new window (target
/// "_blank", or a primary click with Ctrl or Shift and neither Meta nor Alt) there too.
std::unique_ptr<Plugin> opener_plugin();

}  // namespace tolvane::host
