/// A private X server (Xvfb) for tests that open windows, and queries of its windows.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "support/child_process.hpp"

namespace tolvane::testing {

/// Whether an Xvfb program is on the search path.
bool xvfb_available();

class XvfbDisplay {
  public:
    /// Starts Xvfb on the first free display, 1280x1024 at 24 bits; throws when it does not
    /// come up in time.
    XvfbDisplay();

    /// ":<number>"
    const std::string& name() const { return name_; }

  private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

/// A top-level window as xwininfo and xprop show it.
struct XWindow {
    std::string id;
    int width = 0;
    int height = 0;
    /// WM_NORMAL_HINTS' program-specified minimum size, when set.
    std::optional<std::pair<int, int>> minimum_size;
};

/// The property `name` of the window `id` on `display` as xprop prints it, when it is set.
std::optional<std::string> window_property(const XvfbDisplay& display, const std::string& id,
                                           const std::string& name);

/// The window titled `title` on `display`, once it is shown at `size` with its minimum size set,
/// or as last seen when the bound passes first; nothing when it never showed.
std::optional<XWindow> wait_for_window(const XvfbDisplay& display, const std::string& title,
                                       std::pair<int, int> size);

}  // namespace tolvane::testing
