/// The application's one window.
#pragma once

#include <gtk/gtk.h>

#include "config/app_config.hpp"

namespace tolvane::host {

/// A window of `app` as `settings` describe it, holding `content`; not yet shown. With no
/// position given, the window manager places it.
GtkWindow* create_main_window(GtkApplication* app, const config::WindowSettings& settings,
                              GtkWidget* content);

}  // namespace tolvane::host
