#include "host/window_icon.hpp"

#include <algorithm>
#include <mutex>
#include <string>

extern "C" {
#include "window_icons.h"
}

namespace tolvane::host {

namespace {

/// The program's icon-theme folder: the application identifier as a path, as GLib forms an
/// application's resource base path, followed by "/icons".
std::string icon_resource_path(std::string_view identifier) {
    std::string path = "/" + std::string(identifier);
    std::ranges::replace(path, '.', '/');
    return path + "/icons";
}

}  // namespace

void set_window_icon(GtkWindow* window, std::string_view identifier) {
    // Registered by hand: a constructor in a static library's object would be dropped by the
    // linker, as nothing else refers to it.
    static std::once_flag registered;
    std::call_once(registered, [] { tolvane_window_icons_register_resource(); });

    GtkIconTheme* theme =
        gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(window)));
    gtk_icon_theme_add_resource_path(theme, icon_resource_path(identifier).c_str());
    gtk_window_set_icon_name(window, std::string(identifier).c_str());
}

}  // namespace tolvane::host
