/// Blocking entries: run one coroutine to completion on the calling thread.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

#include "runtime/runtime.hpp"

namespace tolvane::runtime {

namespace detail {

/// An executor that runs handlers on `Inner` (the blocked thread's own loop) while its I/O
/// objects and timers register with another context (a run time's io_context), whose
/// workers then serve them.
template <typename Inner>
class SplitExecutor {
  public:
    SplitExecutor(Inner inner, asio::execution_context& io) : inner_(std::move(inner)), io_(&io) {}

    asio::execution_context& query(asio::execution::context_t) const noexcept { return *io_; }

    template <typename Context>
    Context query(asio::execution::context_as_t<Context>) const noexcept {
        return static_cast<Context>(*io_);
    }

    template <typename Property>
    auto query(const Property& property) const
        -> decltype(asio::query(std::declval<const Inner&>(), property)) {
        return asio::query(inner_, property);
    }

    template <typename Property>
    auto require(const Property& property) const -> SplitExecutor<
        std::decay_t<decltype(asio::require(std::declval<const Inner&>(), property))>> {
        return {asio::require(inner_, property), *io_};
    }

    template <typename Function>
    void execute(Function&& function) const {
        inner_.execute(std::forward<Function>(function));
    }

    friend bool operator==(const SplitExecutor& a, const SplitExecutor& b) noexcept {
        return a.inner_ == b.inner_ && a.io_ == b.io_;
    }

  private:
    template <typename>
    friend class SplitExecutor;

    Inner inner_;
    asio::execution_context* io_;
};

template <typename T>
asio::awaitable<void> store_result(asio::awaitable<T> body, std::optional<T>& result) {
    result.emplace(co_await std::move(body));
}

/// Runs `body` on a loop driven by the calling thread until it completes.
template <typename T>
T run_to_completion(asio::any_io_executor executor, asio::io_context& loop,
                    asio::awaitable<T> body) {
    std::exception_ptr failure;
    bool done = false;
    auto on_done = [&](std::exception_ptr error) {
        failure = error;
        done = true;
    };
    auto run_until_done = [&] {
        loop.run();
        if (failure)
            std::rethrow_exception(failure);
        if (!done)
            throw std::logic_error("the blocked-on task was abandoned");
    };
    if constexpr (std::is_void_v<T>) {
        asio::co_spawn(executor, std::move(body), std::move(on_done));
        run_until_done();
    } else {
        std::optional<T> result;
        asio::co_spawn(executor, store_result(std::move(body), result), std::move(on_done));
        run_until_done();
        return std::move(*result);
    }
}

void refuse_nested_entry();

/// Keeps a stand-in worker serving `runtime` for as long as it lives.
class StandInWorker {
  public:
    explicit StandInWorker(Runtime& runtime);
    ~StandInWorker();
    StandInWorker(const StandInWorker&) = delete;
    StandInWorker& operator=(const StandInWorker&) = delete;

  private:
    std::jthread thread_;
};

}  // namespace detail

/// The multi-thread blocking entry: runs `body` to completion with its handlers on the calling
/// thread, while `runtime`'s workers serve its I/O and timers (`co_await
/// asio::this_coro::executor` inside the body gives such an executor). `runtime` is current on
/// the thread meanwhile. Throws std::logic_error when the thread is already inside an entry.
template <typename T>
T block_on(Runtime& runtime, asio::awaitable<T> body) {
    detail::refuse_nested_entry();
    asio::io_context loop(1);
    detail::SplitExecutor executor(loop.get_executor(), runtime.io_context());
    ScopedThreadContext context({&runtime, ThreadRole::MultiThreadEntry});
    return detail::run_to_completion(asio::any_io_executor(executor), loop, std::move(body));
}

/// The current-thread blocking entry: runs `body` and its I/O on the calling thread alone.
/// Blocking (`block_in_place`) is forbidden inside it.
template <typename T>
T block_on_current_thread(asio::awaitable<T> body) {
    detail::refuse_nested_entry();
    asio::io_context loop(1);
    ScopedThreadContext context({nullptr, ThreadRole::CurrentThreadEntry});
    return detail::run_to_completion(loop.get_executor(), loop, std::move(body));
}

/// Lets the calling thread block inside its run time: on a worker, a stand-in worker serves the
/// run time's other tasks meanwhile; inside a multi-thread entry, `f` runs outside that entry;
/// inside a current-thread entry it refuses with std::logic_error.
template <typename F>
std::invoke_result_t<F> block_in_place(F f) {
    const ThreadContext context = current_context();
    switch (context.role) {
        case ThreadRole::CurrentThreadEntry:
            throw std::logic_error(
                "cannot block the thread from within a current-thread asynchronous run time");
        case ThreadRole::Worker: {
            detail::StandInWorker stand_in(*context.runtime);
            ScopedThreadContext outside({context.runtime, ThreadRole::Registered});
            return f();
        }
        case ThreadRole::MultiThreadEntry: {
            ScopedThreadContext outside({context.runtime, ThreadRole::Registered});
            return f();
        }
        case ThreadRole::None:
        case ThreadRole::Registered:
            break;
    }
    return f();
}

}  // namespace tolvane::runtime
