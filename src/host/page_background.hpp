/// The page's background colour as the host shows it before the page paints.
#pragma once

#include <string_view>

namespace tolvane::host {

/// The page theme's background (oklch(13% 0.004 285.823)) in sRGB. The window and its web view
/// show it until the page paints, so that the window never flashes a light colour at start; the
/// window tests compare it with the page's own pixels.
inline constexpr std::string_view PAGE_BACKGROUND = "#070709";

}  // namespace tolvane::host
