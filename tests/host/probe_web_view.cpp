/*
 * Reaches the web views through GTK's list of toplevel windows, from a one-time idle callback that
 * owns the change it applies.
 */
#include "probe_web_view.hpp"

#include <gtk/gtk.h>

#include <utility>

namespace tolvane::testing {
namespace {

using Change = std::function<void(WebKitWebView*)>;

gboolean change_each_web_view(gpointer data) {
    const auto& change = *static_cast<const Change*>(data);
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        // The list model hands out a new reference for each item, which the unref at the end of
        // the loop body gives back.
        auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
        GtkWidget* view = gtk_window_get_child(window);
        if (view != nullptr && WEBKIT_IS_WEB_VIEW(view))
            change(WEBKIT_WEB_VIEW(view));
        g_object_unref(window);
    }
    // Removing the source makes this run once and triggers the deleter that frees the change.
    return G_SOURCE_REMOVE;
}

}  // namespace

void change_the_web_view(std::function<void(WebKitWebView*)> change) {
    // At high priority the first turn of the event loop runs it.
    g_idle_add_full(G_PRIORITY_HIGH, change_each_web_view, new Change(std::move(change)),
                    [](gpointer data) { delete static_cast<Change*>(data); });
}

}  // namespace tolvane::testing
