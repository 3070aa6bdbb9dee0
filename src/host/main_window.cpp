#include "host/main_window.hpp"

#include <fmt/format.h>

#include "host/page_background.hpp"

namespace tolvane::host {
namespace {

/// Paints the window in the page's background, which the theme's light colour would otherwise
/// show until the web view has drawn.
void paint_in_page_background(GtkWindow* window) {
    const std::string css =
        fmt::format("window.page-background {{ background-color: #{:02x}{:02x}{:02x}; }}",
                    PAGE_BACKGROUND.red, PAGE_BACKGROUND.green, PAGE_BACKGROUND.blue);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()));
    gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window)),
                                               GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    gtk_widget_add_css_class(GTK_WIDGET(window), "page-background");
}

}  // namespace

GtkWindow* create_main_window(GtkApplication* app, const config::WindowSettings& settings,
                              GtkWidget* content) {
    GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
    gtk_window_set_title(window, settings.title.c_str());
    gtk_window_set_default_size(window, settings.width, settings.height);
    // The window's minimum size; GTK advertises it to the window manager.
    gtk_widget_set_size_request(GTK_WIDGET(window), settings.min_width, settings.min_height);
    gtk_window_set_child(window, content);
    paint_in_page_background(window);
    return window;
}

}  // namespace tolvane::host
