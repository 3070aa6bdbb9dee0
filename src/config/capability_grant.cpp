/*
 * Answers two separate questions from constant tables: whether a window may call a host command,
 * and whether a URL lies in the opener's scope. Both scan their table for a match and refuse
 * whatever no row covers, so a new command needs its own row before allows accepts it. The class
 * has no data members, so each CapabilityGrant gives the same answers and costs nothing to copy.
 */
#include "config/capability_grant.hpp"

#include <algorithm>
#include <array>

#include "config/glob.hpp"

namespace tolvane::config {
namespace {

// Resolved from core:default and opener:default. Event commands appear once per permission
// that includes them, hence the repeated entries.
constexpr std::array<GrantEntry, 96> GRANT{{
    {"plugin:app|bundle_type", "main"},
    {"plugin:app|identifier", "main"},
    {"plugin:app|name", "main"},
    {"plugin:app|version", "main"},
    {"plugin:app|register_listener", "main"},
    {"plugin:app|remove_listener", "main"},
    {"plugin:app|host_version", "main"},
    {"plugin:event|emit", "main"},
    {"plugin:event|emit", "main"},
    {"plugin:event|emit_to", "main"},
    {"plugin:event|emit_to", "main"},
    {"plugin:event|listen", "main"},
    {"plugin:event|listen", "main"},
    {"plugin:event|listen", "main"},
    {"plugin:event|unlisten", "main"},
    {"plugin:event|unlisten", "main"},
    {"plugin:event|unlisten", "main"},
    {"plugin:image|new", "main"},
    {"plugin:image|from_bytes", "main"},
    {"plugin:image|from_path", "main"},
    {"plugin:image|rgba", "main"},
    {"plugin:image|size", "main"},
    {"plugin:menu|new", "main"},
    {"plugin:menu|create_default", "main"},
    {"plugin:menu|append", "main"},
    {"plugin:menu|prepend", "main"},
    {"plugin:menu|insert", "main"},
    {"plugin:menu|remove", "main"},
    {"plugin:menu|remove_at", "main"},
    {"plugin:menu|items", "main"},
    {"plugin:menu|get", "main"},
    {"plugin:menu|popup", "main"},
    {"plugin:menu|set_as_app_menu", "main"},
    {"plugin:menu|set_as_window_menu", "main"},
    {"plugin:menu|set_as_windows_menu_for_nsapp", "main"},
    {"plugin:menu|set_as_help_menu_for_nsapp", "main"},
    {"plugin:menu|text", "main"},
    {"plugin:menu|set_text", "main"},
    {"plugin:menu|is_enabled", "main"},
    {"plugin:menu|set_enabled", "main"},
    {"plugin:menu|set_accelerator", "main"},
    {"plugin:menu|is_checked", "main"},
    {"plugin:menu|set_checked", "main"},
    {"plugin:menu|set_icon", "main"},
    {"plugin:opener|open_url", "main"},
    {"plugin:opener|reveal_item_in_dir", "main"},
    {"plugin:path|resolve_directory", "main"},
    {"plugin:path|resolve", "main"},
    {"plugin:path|normalize", "main"},
    {"plugin:path|join", "main"},
    {"plugin:path|dirname", "main"},
    {"plugin:path|extname", "main"},
    {"plugin:path|basename", "main"},
    {"plugin:path|is_absolute", "main"},
    {"plugin:resources|close", "main"},
    {"plugin:tray|new", "main"},
    {"plugin:tray|get_by_id", "main"},
    {"plugin:tray|remove_by_id", "main"},
    {"plugin:tray|set_icon", "main"},
    {"plugin:tray|set_menu", "main"},
    {"plugin:tray|set_tooltip", "main"},
    {"plugin:tray|set_title", "main"},
    {"plugin:tray|set_visible", "main"},
    {"plugin:tray|set_temp_dir_path", "main"},
    {"plugin:tray|set_icon_as_template", "main"},
    {"plugin:tray|set_show_menu_on_left_click", "main"},
    {"plugin:webview|get_all_webviews", "main"},
    {"plugin:webview|webview_position", "main"},
    {"plugin:webview|webview_size", "main"},
    {"plugin:webview|internal_toggle_devtools", "main"},
    {"plugin:window|get_all_windows", "main"},
    {"plugin:window|scale_factor", "main"},
    {"plugin:window|inner_position", "main"},
    {"plugin:window|outer_position", "main"},
    {"plugin:window|inner_size", "main"},
    {"plugin:window|outer_size", "main"},
    {"plugin:window|is_fullscreen", "main"},
    {"plugin:window|is_minimized", "main"},
    {"plugin:window|is_maximized", "main"},
    {"plugin:window|is_focused", "main"},
    {"plugin:window|is_decorated", "main"},
    {"plugin:window|is_resizable", "main"},
    {"plugin:window|is_maximizable", "main"},
    {"plugin:window|is_minimizable", "main"},
    {"plugin:window|is_closable", "main"},
    {"plugin:window|is_visible", "main"},
    {"plugin:window|is_enabled", "main"},
    {"plugin:window|title", "main"},
    {"plugin:window|current_monitor", "main"},
    {"plugin:window|primary_monitor", "main"},
    {"plugin:window|monitor_from_point", "main"},
    {"plugin:window|available_monitors", "main"},
    {"plugin:window|cursor_position", "main"},
    {"plugin:window|theme", "main"},
    {"plugin:window|is_always_on_top", "main"},
    {"plugin:window|internal_toggle_maximize", "main"},
}};

// The "*" stands only at the end, so each pattern amounts to a test of how the URL begins; one
// that begins with "file:" fits none of them. The array size is written out, so a fifth pattern
// also means raising the 4.
constexpr std::array<std::string_view, 4> OPENER_URL_SCOPE{"mailto:*", "tel:*", "http://*",
                                                           "https://*"};

}  // namespace

// One row must satisfy both tests, and the first that does ends the scan, so neither the order of
// the rows nor repeated rows change the answer. For "plugin:event|listen" and "main" the first of
// its three rows is enough; for the same command and a window labelled "settings" the three rows
// fail on the label and the result is false.
bool CapabilityGrant::allows(std::string_view command, std::string_view window_label) const {
    return std::any_of(GRANT.begin(), GRANT.end(), [&](const GrantEntry& entry) {
        // The command has to be equal in full, case included; only the window side is a pattern.
        // The row's pattern goes first and the caller's label second: both are string views, so
        // the compiler would accept them swapped, and the label would then be read as the pattern.
        return entry.command == command && glob_matches(entry.window_pattern, window_label);
    });
}

// A view of the constant table, so it stays valid for the whole run, even after this object is
// gone. Repeated rows are included: the 96 rows name 90 distinct commands.
std::span<const GrantEntry> CapabilityGrant::entries() const {
    return GRANT;
}

// Takes no window label, so the scope is the same for every window. It is independent of allows: a
// grant for "plugin:opener|open_url" says nothing about which URL may be opened, and a URL in
// scope says nothing about who may call the command. The text is matched as given, without being
// parsed first.
bool CapabilityGrant::url_in_opener_scope(std::string_view url) const {
    return std::any_of(OPENER_URL_SCOPE.begin(), OPENER_URL_SCOPE.end(),
                       [&](std::string_view pattern) { return glob_matches(pattern, url); });
}

}  // namespace tolvane::config
