/// The page's background colour as the host shows it before the page paints.
#pragma once

#include <cstdint>

namespace tolvane::host {

/// A colour in 8-bit sRGB channels.
struct Rgb8 {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

/// The page theme's background (oklch(13% 0.004 285.823)) in sRGB. The window and its web view
/// show it until the page paints, so that the window never flashes a light colour at start; the
/// window tests compare it with the page's own pixels.
inline constexpr Rgb8 PAGE_BACKGROUND{0x07, 0x07, 0x09};

}  // namespace tolvane::host
