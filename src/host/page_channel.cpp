/*
 * Queues scripts for the main thread and decides there, when each one's turn comes, whether the
 * attached engine, the load and the page's origin still let it run.
 */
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

std::uint64_t PageChannel::commit_load() {
    // The first commit gives 1; 0 stands for the time before it.
    return ++load_;
}

void PageChannel::run_script(std::string script) {
    post(std::nullopt, std::move(script));
}

void PageChannel::run_script_in_load(std::uint64_t load, std::string script) {
    post(load, std::move(script));
}

void PageChannel::post(std::optional<std::uint64_t> load, std::string script) {
    // The task shares ownership of the channel, which therefore outlives the queue's wait.
    post_to_main_thread([self = shared_from_this(), load, script = text::utf8_lossy(script)] {
        if (self->engine_ == nullptr || (load && *load != self->load_))
            return;
        if (is_app_local(self->engine_->page_uri()))
            self->engine_->eval(script);
    });
}

}  // namespace tolvane::host
