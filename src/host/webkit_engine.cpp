/*
 * Drives a WebKitGTK view behind the WebEngine interface. The constructor ties a context, a
 * content manager and the view together and gives `this` to their signals; the static callbacks
 * cast it back and pass script messages and load events to the stored handlers. An event that
 * finds no handler is dropped, so handlers belong in place before the first navigate(). The
 * signals hold this object's address until the destructor disconnects them, so it must stay where
 * it was built.
 */
#include "host/webkit_engine.hpp"

#include <fmt/format.h>

#include <string>

#include "assets/resolve_asset.hpp"
#include "host/app_scheme.hpp"
#include "host/bridge_script.hpp"
#include "host/navigation_policy.hpp"
#include "host/page_background.hpp"

namespace tolvane::host {

WebKitEngine::WebKitEngine(const assets::EmbeddedAssetTable& assets)
    : context_(webkit_web_context_new()), content_(webkit_user_content_manager_new()) {
    serve_app_scheme(context_, assets);

    const std::string handler(BRIDGE_MESSAGE_HANDLER);
    webkit_user_content_manager_register_script_message_handler(content_, handler.c_str(), nullptr);
    // The detail after "::" limits the signal to messages posted to this one handler name.
    const std::string signal = "script-message-received::" + handler;
    g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_script_message), this);

    WebKitSettings* settings = webkit_settings_new();
    // Page errors reach the process's standard error this way.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    // A page restored from the back-forward cache would keep the proof of a load that is over.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    // The context and the content manager can be given to a view only at construction, so both
    // have to exist by now.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                         "user-content-manager", content_, "settings", settings,
                                         nullptr));
    // A new widget has a floating reference; sinking it makes it this object's own, to be dropped
    // in the destructor.
    g_object_ref_sink(view_);
    g_object_unref(settings);
    // Until the page paints, the view shows this instead of white.
    const GdkRGBA background{.red = PAGE_BACKGROUND.red / 255.0f,
                             .green = PAGE_BACKGROUND.green / 255.0f,
                             .blue = PAGE_BACKGROUND.blue / 255.0f,
                             .alpha = 1.0f};
    webkit_web_view_set_background_color(view_, &background);
    refuse_foreign_navigations(view_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

// Disconnecting comes first because others, such as a parent widget, may still hold the view, and
// a later signal would then reach a destroyed engine.
WebKitEngine::~WebKitEngine() {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
    g_object_unref(content_);
    g_object_unref(context_);
}

void WebKitEngine::set_page_scripts(const std::vector<std::string>& scripts) {
    const std::string app_local_pages = fmt::format("{}/*", assets::APP_LOCAL_ORIGIN);
    const char* const allow_list[] = {app_local_pages.c_str(), nullptr};
    // Without this, a second call would add to the earlier scripts instead of replacing them.
    webkit_user_content_manager_remove_all_scripts(content_);
    for (const auto& script : scripts) {
        WebKitUserScript* user_script = webkit_user_script_new(
            script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
        webkit_user_content_manager_add_script(content_, user_script);
        // The content manager keeps its own reference to the script.
        webkit_user_script_unref(user_script);
    }
}

void WebKitEngine::set_message_handler(MessageHandler handler) {
    on_message_ = std::move(handler);
}

void WebKitEngine::set_load_started_handler(LoadStartedHandler handler) {
    on_load_started_ = std::move(handler);
}

void WebKitEngine::set_load_committed_handler(LoadCommittedHandler handler) {
    on_load_committed_ = std::move(handler);
}

void WebKitEngine::navigate(std::string_view url) {
    // The call needs a null-terminated string, which a string_view does not promise; the temporary
    // lasts until the call returns.
    webkit_web_view_load_uri(view_, std::string(url).c_str());
}

void WebKitEngine::eval(std::string_view script) {
    // The length is passed along, so `script` needs no terminator. With no callback given, neither
    // the result nor an error comes back here.
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::string WebKitEngine::page_uri() const {
    // Null until something has been loaded, which callers see as an empty string.
    const char* uri = webkit_web_view_get_uri(view_);
    return uri != nullptr ? uri : "";
}

void WebKitEngine::on_script_message(WebKitUserContentManager*, JSCValue* value, gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    if (!engine.on_message_)
        return;
    // The bridge posts texts; anything else goes on as an empty message, to be refused like every
    // other message that does not come from the bridge.
    char* message = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    // The view handed over ends with g_free below, so a handler that needs the text later has to
    // copy it.
    engine.on_message_(message != nullptr ? message : "");
    g_free(message);
}

void WebKitEngine::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    if (event == WEBKIT_LOAD_STARTED && engine.on_load_started_)
        engine.on_load_started_();
    if (event == WEBKIT_LOAD_COMMITTED && engine.on_load_committed_)
        engine.on_load_committed_();
}

}  // namespace tolvane::host
