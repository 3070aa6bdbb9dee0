/*
 * Asks the loaded GTK and WebKitGTK libraries for their versions at run time, which may differ
 * from those of the headers used to build.
 */
#include "host/framework.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tolvane::host {

std::string framework_description() {
    return fmt::format("GTK {}.{}.{} with WebKitGTK {}.{}.{}", gtk_get_major_version(),
                       gtk_get_minor_version(), gtk_get_micro_version(), webkit_get_major_version(),
                       webkit_get_minor_version(), webkit_get_micro_version());
}

}  // namespace tolvane::host
