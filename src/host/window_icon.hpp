/// The window's own icon, from the icon-theme folder compiled into the program.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace tolvane::host {

/// Adds the program's icons to the icon theme of `window`'s display and gives `window` the icon
/// named `identifier`, which the window system then shows (on X11 as `_NET_WM_ICON`).
void set_window_icon(GtkWindow* window, std::string_view identifier);

}  // namespace tolvane::host
