/// Running the default GLib main context in a test until something has happened.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace tolvane::testing {

/// Dispatches the default main context's work until `done` holds or `bound` passes; whether
/// `done` held.
inline bool run_main_context_until(const std::function<bool()>& done,
                                   std::chrono::milliseconds bound) {
    bool expired = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(bound.count()),
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired)
        g_main_context_iteration(nullptr, TRUE);
    if (!expired)
        g_source_remove(timer);
    return done();
}

/// Dispatches whatever work of the default main context is ready now.
inline void drain_main_context() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace tolvane::testing
