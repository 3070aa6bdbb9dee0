/// Runs an asynchronous section body to completion on its synchronous collector thread.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <utility>

#include "runtime/block_on.hpp"
#include "runtime/runtime.hpp"

namespace tolvane::collectors {

namespace asio = boost::asio;

/// Builds the private run time of one section call.
using SectionRuntimeFactory = std::function<std::unique_ptr<runtime::Runtime>()>;

/// A multi-thread run time sized for one section: one worker, a few blocking threads on demand.
std::unique_ptr<runtime::Runtime> make_default_section_runtime();

/// Builds a run time with `factory`; a failure becomes a std::runtime_error saying that the
/// asynchronous run time cannot be created, followed by the cause.
std::unique_ptr<runtime::Runtime> create_section_runtime(const SectionRuntimeFactory& factory);

/// Runs `body` to completion on the calling thread and returns its value. On a thread with no
/// run time, a private run time (built by `factory`) serves the body's I/O and timers and is
/// shut down, every thread joined, before returning. On a worker of a multi-thread run time
/// the thread blocks in place on that run time. Every failure is thrown.
template <typename T>
T block_on_section(asio::awaitable<T> body, const SectionRuntimeFactory& factory) {
    const runtime::ThreadContext context = runtime::current_context();
    if (context.role != runtime::ThreadRole::None) {
        // Only a multi-thread run time lets its thread block; block_in_place refuses the rest
        // before the body runs.
        return runtime::block_in_place(
            [&] { return runtime::block_on(*context.runtime, std::move(body)); });
    }
    auto private_runtime = create_section_runtime(factory);
    return runtime::block_on(*private_runtime, std::move(body));
}

template <typename T>
T block_on_section(asio::awaitable<T> body) {
    return block_on_section(std::move(body), make_default_section_runtime);
}

}  // namespace tolvane::collectors
