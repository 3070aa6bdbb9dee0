/*
 * Carries the application from its settings to a running window. The builder checks the
 * configuration and sets the plugins up, `run` then gives control to GTK's main loop, and the
 * loop's activate signal opens the window and calls the setup hook. From there the web engine
 * calls back: a starting load gets its scripts with a new proof, a committed load is reported to
 * the bridge, and messages pass through the bridge, which was built on the dispatcher. The channel
 * is shared with the handles given out, which may outlive the application itself.
 */
#include "host/application.hpp"

#include <fmt/format.h>

#include "assets/resolve_asset.hpp"
#include "host/bridge_script.hpp"
#include "host/event_plugin.hpp"
#include "host/main_window.hpp"
#include "host/webkit_engine.hpp"
#include "host/window_app_handle.hpp"
#include "host/window_icon.hpp"

namespace tolvane::host {
namespace {

// The pointers are borrowed. Moving the owning vector leaves the plugins where they are, but
// removing one from it would leave its pointer dangling in the dispatcher.
std::vector<Plugin*> plugin_pointers(const std::vector<std::unique_ptr<Plugin>>& plugins) {
    std::vector<Plugin*> pointers;
    for (const auto& plugin : plugins)
        pointers.push_back(plugin.get());
    return pointers;
}

}  // namespace

ApplicationBuilder& ApplicationBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

ApplicationBuilder& ApplicationBuilder::invoke_handler(InvokeHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

std::expected<std::unique_ptr<Application>, std::string> ApplicationBuilder::build(
    config::ApplicationContext context) && {
    if (context.config.windows.size() != 1)
        return std::unexpected("the configuration must describe exactly one window");
    if (context.assets == nullptr)
        return std::unexpected("the configuration has no page assets");
    // `run` creates the GTK application from this identifier, and GTK accepts only a valid one, so
    // a bad one is reported here as an ordinary error.
    if (!g_application_id_is_valid(context.config.identifier.c_str()))
        return std::unexpected(
            fmt::format("invalid application identifier {}", context.config.identifier));
    // Unlike `gtk_init`, this returns false when there is no display and does not end the process.
    if (!gtk_init_check())
        return std::unexpected("cannot open the display");

    // Put first, the event module is set up before the registered plugins and is asked first by
    // the dispatcher, even if another plugin has the same name.
    plugins_.insert(plugins_.begin(), event_plugin());
    std::unique_ptr<Application> app(new Application(std::move(context), std::move(plugins_),
                                                     std::move(handler_), std::move(setup_)));
    // Setup runs only once the application owns the context, so each plugin sees the object that
    // stays in place for the application's life. The first failure stops the loop and later
    // plugins are not set up.
    for (const auto& plugin : app->plugins_) {
        if (auto ready = plugin->setup(app->context_); !ready)
            return std::unexpected(fmt::format("plugin {}: {}", plugin->name(), ready.error()));
    }
    return app;
}

// The fields are initialised in the order the class declares them, and the dispatcher depends on
// that: it keeps a reference to the grant in `context_` and pointers to the plugins in `plugins_`.
// Both must be declared before `dispatcher_`.
Application::Application(config::ApplicationContext context,
                         std::vector<std::unique_ptr<Plugin>> plugins, InvokeHandler handler,
                         SetupHook setup)
    : context_(std::move(context)),
      plugins_(std::move(plugins)),
      dispatcher_(context_.grant, plugin_pointers(plugins_), std::move(handler)),
      setup_(std::move(setup)) {}

// Handles share the channel and may still be held elsewhere. It is detached here, in the body,
// because `engine_` is destroyed only after the body ends.
Application::~Application() {
    channel_->detach();
}

std::expected<int, std::string> Application::run() {
    // Non-unique means that a second start runs as its own instance and does not activate the
    // first.
    GtkApplication* gtk_app =
        gtk_application_new(context_.config.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
    // The signal holds a bare `this`, so the application must stay alive and in place until the
    // loop returns.
    g_signal_connect(gtk_app, "activate", G_CALLBACK(on_activate), this);
    // GTK parses no arguments of ours: the program has no options.
    std::string program = context_.package_info.package_name;
    // GTK wants a mutable, null-terminated array, hence the local copy of the name; the count of 1
    // passed below leaves out the terminator.
    char* argv[] = {program.data(), nullptr};
    const int status = g_application_run(G_APPLICATION(gtk_app), 1, argv);
    g_object_unref(gtk_app);
    // Quitting the loop from the activate handler gives no failing status by itself, so the hook's
    // error is kept aside and takes precedence over `status`.
    if (setup_error_)
        return std::unexpected(fmt::format("the setup hook failed: {}", *setup_error_));
    return status;
}

std::shared_ptr<app::AppHandle> Application::handle() const {
    return std::make_shared<WindowAppHandle>(channel_);
}

void Application::on_activate(GtkApplication* gtk_app, gpointer self) {
    auto& app = *static_cast<Application*>(self);
    // GTK can emit activate more than once. An existing engine marks the window as opened, so a
    // repeat neither opens another nor calls the hook again.
    if (app.engine_)
        return;
    app.open_main_window(gtk_app);
    if (app.setup_) {
        if (auto ready = app.setup_(app); !ready) {
            // A signal handler cannot return an error to `run`, so it is stored before the loop is
            // told to stop.
            app.setup_error_ = ready.error();
            g_application_quit(G_APPLICATION(gtk_app));
        }
    }
}

void Application::open_main_window(GtkApplication* gtk_app) {
    // `front` is valid because `build` accepts exactly one window.
    const auto& window = context_.config.windows.front();
    engine_ = std::make_unique<WebKitEngine>(*context_.assets);
    bridge_.emplace(dispatcher_, channel_, window.label);
    // The bridge and these handlers must be in place before `navigate` below, or the first page
    // could load without its scripts. The callbacks use `bridge_` unchecked, which holds because
    // it was filled just above.
    engine_->set_load_started_handler([this] { give_next_page_its_scripts(); });
    engine_->set_load_committed_handler([this] { bridge_->commit_load(); });
    engine_->set_message_handler(
        [this](std::string_view message) { bridge_->on_message(message); });
    channel_->attach(*engine_);

    GtkWindow* gtk_window = create_main_window(gtk_app, window, engine_->widget());
    set_window_icon(gtk_window, context_.config.identifier);
    engine_->navigate(fmt::format("{}/{}", assets::APP_LOCAL_ORIGIN, window.url));
    gtk_window_present(gtk_window);
}

void Application::give_next_page_its_scripts() {
    // The bridge script leads the list, ahead of the plugins' scripts. The list is built anew for
    // each load because the proof inside it changes.
    std::vector<std::string> scripts = {bridge_script(bridge_->prepare_load())};
    for (const auto& plugin : plugins_) {
        for (auto& script : plugin->page_scripts())
            scripts.push_back(std::move(script));
    }
    engine_->set_page_scripts(scripts);
}

}  // namespace tolvane::host
