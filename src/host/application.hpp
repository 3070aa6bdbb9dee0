/// The desktop application: its builder, the window with the page, the event loop.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "config/app_config.hpp"
#include "host/dispatcher.hpp"
#include "host/page_bridge.hpp"
#include "host/page_channel.hpp"
#include "host/plugin.hpp"

namespace tolvane::host {

class Application;
class WebKitEngine;

/// Called once on the main thread when the event loop is ready and the window is open.
using SetupHook = std::function<std::expected<void, std::string>(Application&)>;

class ApplicationBuilder {
  public:
    /// Registers a host module; plugins are set up in registration order.
    ApplicationBuilder& plugin(std::unique_ptr<Plugin> plugin);
    /// The dispatcher of the application's own commands.
    ApplicationBuilder& invoke_handler(InvokeHandler handler);
    ApplicationBuilder& setup(SetupHook hook);

    /// Opens the display and sets up every plugin with `context`; main thread only.
    std::expected<std::unique_ptr<Application>, std::string> build(
        config::ApplicationContext context) &&;

  private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    InvokeHandler handler_;
    SetupHook setup_;
};

class Application {
  public:
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// Opens the window and runs the event loop on the calling (main) thread until the window
    /// is closed; the loop's exit status, or why the application could not run.
    std::expected<int, std::string> run();

    /// A handle for the application's tasks: emit events to the page, restart. Any thread.
    std::shared_ptr<app::AppHandle> handle() const;

    const config::ApplicationContext& context() const { return context_; }

  private:
    friend class ApplicationBuilder;
    Application(config::ApplicationContext context, std::vector<std::unique_ptr<Plugin>> plugins,
                InvokeHandler handler, SetupHook setup);

    static void on_activate(GtkApplication* gtk_app, gpointer self);
    void open_main_window(GtkApplication* gtk_app);
    /// A new document starts loading: it gets the bridge with a fresh proof and the plugins'
    /// scripts; the document shown keeps its own proof until the new one is shown.
    void give_next_page_its_scripts();

    config::ApplicationContext context_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    CommandDispatcher dispatcher_;
    SetupHook setup_;
    std::shared_ptr<PageChannel> channel_ = std::make_shared<PageChannel>();
    std::unique_ptr<WebKitEngine> engine_;
    std::optional<PageBridge> bridge_;
    std::optional<std::string> setup_error_;
};

}  // namespace tolvane::host
