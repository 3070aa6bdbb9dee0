/// A client of the test's X server that acts as the user and the screen: it presses keys through
/// the XTEST extension, resizes windows as a window manager would, and reads back their pixels. An
/// X error it causes fails the running test (x_errors.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "xvfb_display.hpp"

using Display = struct _XDisplay;

namespace tolvane::testing {

/// An image of a window's pixels as 0xRRGGBB values, row by row.
struct WindowImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    /// Writes the image as a PNG file at `path`.
    void save_png(const std::filesystem::path& path) const;
};

class XClient {
  public:
    /// Connects to `display`; throws when it cannot or when the display has no XTEST.
    explicit XClient(const XvfbDisplay& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    /// Presses and releases the key of `keysym` (an X keysym name such as "Tab"), with Shift held
    /// when `shift` is set.
    void press(const std::string& keysym, bool shift = false);

    /// Gives `window` (an id as xwininfo prints it) the size `width` x `height`.
    void resize(const std::string& window, int width, int height);

    /// The window's pixels as they are on the screen now, or nothing while it is not viewable.
    std::optional<WindowImage> image(const std::string& window);

    /// The window's pixels once two images in a row are the same: the screen has caught up with
    /// what the window drew last. Nothing when it never settles within the bound.
    std::optional<WindowImage> settled_image(const std::string& window);

    /// Top-level windows of the screen that are mapped, by id as xwininfo prints it.
    std::vector<std::string> mapped_windows();

  private:
    Display* display_;
};

}  // namespace tolvane::testing
