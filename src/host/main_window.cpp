#include "host/main_window.hpp"

namespace tolvane::host {

GtkWindow* create_main_window(GtkApplication* app, const config::WindowSettings& settings,
                              GtkWidget* content) {
    GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
    gtk_window_set_title(window, settings.title.c_str());
    gtk_window_set_default_size(window, settings.width, settings.height);
    // The window's minimum size; GTK advertises it to the window manager.
    gtk_widget_set_size_request(GTK_WIDGET(window), settings.min_width, settings.min_height);
    gtk_window_set_child(window, content);
    return window;
}

}  // namespace tolvane::host
