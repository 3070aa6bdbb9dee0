/// The web view on WebKitGTK 6.0.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "assets/embedded_asset_table.hpp"
#include "host/web_engine.hpp"

namespace tolvane::host {

class WebKitEngine final : public WebEngine {
  public:
    /// A web view with its own web context that serves the app-local origin from `assets`,
    /// which must outlive the engine. Main thread only, like every method.
    explicit WebKitEngine(const assets::EmbeddedAssetTable& assets);
    ~WebKitEngine() override;
    WebKitEngine(const WebKitEngine&) = delete;
    WebKitEngine& operator=(const WebKitEngine&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(view_); }

    void set_page_scripts(const std::vector<std::string>& scripts) override;
    void set_message_handler(MessageHandler handler) override;
    void set_load_started_handler(LoadStartedHandler handler) override;
    void set_load_committed_handler(LoadCommittedHandler handler) override;
    void navigate(std::string_view url) override;
    void eval(std::string_view script) override;
    std::string page_uri() const override;

  private:
    static void on_script_message(WebKitUserContentManager*, JSCValue* value, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

    WebKitWebContext* context_;
    WebKitUserContentManager* content_;
    WebKitWebView* view_;
    MessageHandler on_message_;
    LoadStartedHandler on_load_started_;
    LoadCommittedHandler on_load_committed_;
};

}  // namespace tolvane::host
