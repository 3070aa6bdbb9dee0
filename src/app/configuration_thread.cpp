/*
 * Builds the application's context on a thread of its own and passes it back through a job on the
 * caller's stack, where an empty context after the join marks a failure that ends the process.
 */
#include <fmt/format.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "app/panic.hpp"
#include "app/start_up.hpp"

namespace tolvane::app {
namespace {

// Linux limits a thread name to 16 bytes with its terminator; these 15 characters just fit.
constexpr const char* THREAD_NAME = "gtk-app-context";

struct ConfigurationJob {
    const assets::EmbeddedAssetTable& assets;
    ContextConstructor construct;
    std::optional<config::ApplicationContext> context;
};

void* context_thread_main(void* data) {
    pthread_setname_np(pthread_self(), THREAD_NAME);
    auto& job = *static_cast<ConfigurationJob*>(data);
    // An exception that left the start routine would terminate the process, so it is reported here
    // and the context stays empty.
    try {
        job.context = job.construct(job.assets);
    } catch (const std::exception& error) {
        report_panic(THREAD_NAME, error.what());
    } catch (...) {
        report_panic(THREAD_NAME, "unknown failure");
    }
    return nullptr;
}

}  // namespace

config::ApplicationContext build_context_on_configuration_thread(
    const assets::EmbeddedAssetTable& assets, ContextConstructor construct) {
    ConfigurationJob job{assets, construct, std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int failure = pthread_attr_setstacksize(&attributes, CONFIGURATION_STACK_SIZE);
    pthread_t thread;
    if (failure == 0)
        failure = pthread_create(&thread, &attributes, context_thread_main, &job);
    pthread_attr_destroy(&attributes);
    if (failure != 0) {
        panic(fmt::format("unable to create thread with 8MiB stack: {} (os error {})",
                          std::strerror(failure), failure));
    }
    // The join keeps the job alive for the thread and makes its write to the context visible here.
    pthread_join(thread, nullptr);

    if (!job.context) {
        std::fputs("the GTK application's generated context panicked during its creation\n",
                   stderr);
        std::fflush(nullptr);
        std::_Exit(PANIC_EXIT_STATUS);
    }
    return std::move(*job.context);
}

}  // namespace tolvane::app
