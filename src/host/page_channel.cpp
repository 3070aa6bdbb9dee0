#include "host/page_channel.hpp"

#include "host/app_origin.hpp"
#include "host/main_thread.hpp"
#include "text/utf8.hpp"

namespace tolvane::host {

void PageChannel::attach(WebEngine& engine) {
    engine_ = &engine;
}

void PageChannel::detach() {
    engine_ = nullptr;
}

void PageChannel::run_script(std::string script) {
    post_to_main_thread([self = shared_from_this(), script = text::utf8_lossy(script)] {
        if (self->engine_ != nullptr && is_app_local(self->engine_->page_uri()))
            self->engine_->eval(script);
    });
}

}  // namespace tolvane::host
