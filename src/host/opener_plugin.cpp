/*
 * Hands URLs from the page to the desktop's default handler through GIO. The injected click script
 * turns qualifying link clicks into the same "open_url" call that page code can make itself, so
 * both pass the grant's scope check in `handle`. Refusals are answered at once, while an allowed
 * URL is answered from `on_launched` when the launch has finished.
 */
#include "host/opener_plugin.hpp"

#include <fmt/format.h>
#include <gio/gio.h>

#include "host/command_args.hpp"

namespace tolvane::host {
namespace {

// Listens on the window in the bubbling phase, so a page handler that cancels the click on its way
// up wins. The composed path finds the link even when the click lands on a child element or inside
// an open shadow root.
constexpr std::string_view LINK_CLICK_SCRIPT = R"js((() => {
  const OPENED_OUTSIDE = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (!link || !link.href) return;
    const inNewWindow = link.target === "_blank" || event.ctrlKey || event.shiftKey;
    if (!inNewWindow || !OPENED_OUTSIDE.includes(new URL(link.href).protocol)) return;
    event.preventDefault();
    window.__TOLVANE__.invoke("plugin:opener|open_url", { url: link.href });
  });
})();)js";

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
    // Takes back the responder `handle` allocated for this launch, so both outcomes free it.
    const std::unique_ptr<InvokeResponder> responder(static_cast<InvokeResponder*>(data));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error)) {
        responder->resolve("null");
        return;
    }
    responder->reject(fmt::format("Failed to open the URL: {}", error->message));
    g_error_free(error);
}

class OpenerPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "opener"; }

    std::expected<void, std::string> setup(const config::ApplicationContext& context) override {
        // Only the address is kept, so `setup` must have run before `handle` reads the grant.
        grant_ = &context.grant;
        return {};
    }

    std::vector<std::string> page_scripts() const override {
        return {std::string(LINK_CLICK_SCRIPT)};
    }

    bool handle(std::string_view command, Invoke& call) override {
        if (command != "open_url")
            return false;
        const auto url = string_arg(call, "url");
        if (!url) {
            call.responder.reject(url.error());
        } else if (!grant_->url_in_opener_scope(*url)) {
            call.responder.reject(fmt::format("Not allowed to open url {}", *url));
        } else {
            // The launch ends after `handle` has returned, so it gets its own heap copy of the
            // responder.
            g_app_info_launch_default_for_uri_async(url->c_str(), nullptr, nullptr, on_launched,
                                                    new InvokeResponder(call.responder));
        }
        // A refused URL also counts as handled, since the call has had its answer.
        return true;
    }

  private:
    const config::CapabilityGrant* grant_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> opener_plugin() {
    return std::make_unique<OpenerPlugin>();
}

}  // namespace tolvane::host
