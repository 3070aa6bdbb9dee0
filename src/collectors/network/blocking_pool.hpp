/// Runs a blocking call off the section body's thread, on the current run time's blocking pool.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <type_traits>
#include <utility>

#include "runtime/runtime.hpp"

namespace tolvane::collectors {

/// Awaits `f` run on the blocking pool of the current run time; with no run time current, the
/// caller's thread runs it.
template <typename F>
boost::asio::awaitable<std::invoke_result_t<F>> on_blocking_pool(F f) {
    auto* runtime = runtime::Runtime::current();
    if (runtime == nullptr)
        co_return f();
    auto job = runtime->spawn_blocking(std::move(f));
    co_return co_await std::move(job);
}

}  // namespace tolvane::collectors
