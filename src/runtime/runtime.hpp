/// The host's multi-thread asynchronous run time: worker threads, a blocking pool, detached tasks.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/blocking_pool.hpp"
#include "runtime/owned_thread.hpp"

namespace tolvane::runtime {

namespace asio = boost::asio;

class Runtime;

/// How the calling thread belongs to a run time.
enum class ThreadRole {
    None,                ///< no run time
    Worker,              ///< a worker thread of a multi-thread run time
    Registered,          ///< the run time is current, but the thread does not run inside it
    MultiThreadEntry,    ///< inside `block_on` of a multi-thread run time
    CurrentThreadEntry,  ///< inside `block_on_current_thread` (blocking is forbidden there)
};

struct ThreadContext {
    Runtime* runtime = nullptr;  ///< null for None and CurrentThreadEntry
    ThreadRole role = ThreadRole::None;
};

/// The calling thread's run-time context.
ThreadContext current_context();

/// Sets the calling thread's context for its lifetime, restoring the previous one after.
class ScopedThreadContext {
  public:
    explicit ScopedThreadContext(ThreadContext context);
    ~ScopedThreadContext();
    ScopedThreadContext(const ScopedThreadContext&) = delete;
    ScopedThreadContext& operator=(const ScopedThreadContext&) = delete;

  private:
    ThreadContext previous_;
};

/// The work is mostly waiting, not computing: two workers keep one busy handler from holding up
/// the rest.
inline constexpr unsigned DEFAULT_WORKER_THREADS = 2;

/// Worker threads serving one io_context (I/O, timers, coroutines) plus a pool for blocking jobs
/// whose threads start when jobs come and end when idle.
class Runtime {
  public:
    /// Starts the workers (at least one); throws std::system_error when a thread cannot be
    /// started, after stopping the ones already running.
    explicit Runtime(unsigned worker_threads = DEFAULT_WORKER_THREADS,
                     BlockingPoolLimits blocking = {});
    /// Stops the workers, waits for running blocking jobs and joins every thread; tasks not
    /// finished by then are destroyed. Must not run on one of this run time's own threads.
    ~Runtime();

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::any_io_executor executor();

    /// The io_context the workers run; I/O objects bound to it are served by the workers.
    asio::io_context& io_context() { return io_; }

    /// Runs a task detached; an exception escaping it is logged, never rethrown.
    void spawn(asio::awaitable<void> task);

    /// Runs `f` on the blocking pool with this run time current; the caller resumes on its own
    /// executor with f's result, or with f's exception rethrown (also when no pool thread can
    /// be started).
    template <typename F>
    asio::awaitable<std::invoke_result_t<F>> spawn_blocking(F f);

    /// Blocking-pool threads alive now.
    std::size_t blocking_thread_count() const { return blocking_pool_.thread_count(); }

    /// The run time the calling thread works in or has current, else nullptr.
    static Runtime* current();

  private:
    template <typename Handler, typename F>
    void start_blocking(Handler handler, F f);

    void worker_main();
    void stop_and_join();

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> keep_running_;
    BlockingPool blocking_pool_;
    std::vector<OwnedThread> workers_;
};

namespace detail {

template <typename Result>
struct BlockingSignature {
    using type = void(std::exception_ptr, std::optional<Result>);
};

template <>
struct BlockingSignature<void> {
    using type = void(std::exception_ptr);
};

/// One blocking job: runs `f` on a pool thread, then resumes the awaiting coroutine through its
/// own executor, which counts the job as outstanding work meanwhile (a blocking entry's loop
/// must not run dry while it waits).
template <typename F, typename Handler>
class BlockingCall {
  public:
    using Result = std::invoke_result_t<F>;
    using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;

    BlockingCall(Runtime& runtime, F f, Handler handler)
        : runtime_(runtime),
          f_(std::move(f)),
          handler_(std::move(handler)),
          executor_(asio::prefer(asio::get_associated_executor(handler_),
                                 asio::execution::outstanding_work.tracked)) {}

    void run() noexcept {
        ScopedThreadContext context({&runtime_, ThreadRole::Registered});
        std::exception_ptr failure;
        std::optional<Value> value;
        try {
            if constexpr (std::is_void_v<Result>) {
                f_();
            } else {
                value.emplace(f_());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        complete(failure, std::move(value));
    }

    /// Completes with `failure` without running `f`.
    void refuse(std::exception_ptr failure) noexcept { complete(failure, std::nullopt); }

  private:
    void complete(std::exception_ptr failure, std::optional<Value> value) noexcept {
        auto resume = [handler = std::move(handler_), failure, value = std::move(value)]() mutable {
            if constexpr (std::is_void_v<Result>) {
                std::move(handler)(failure);
            } else {
                std::move(handler)(failure, std::move(value));
            }
        };
        asio::post(executor_, std::move(resume));
    }

    Runtime& runtime_;
    F f_;
    Handler handler_;
    decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                          asio::execution::outstanding_work.tracked)) executor_;
};

}  // namespace detail

template <typename Handler, typename F>
void Runtime::start_blocking(Handler handler, F f) {
    auto call =
        std::make_shared<detail::BlockingCall<F, Handler>>(*this, std::move(f), std::move(handler));
    try {
        blocking_pool_.post([call]() noexcept { call->run(); });
    } catch (...) {
        call->refuse(std::current_exception());
    }
}

template <typename F>
asio::awaitable<std::invoke_result_t<F>> Runtime::spawn_blocking(F f) {
    using Result = std::invoke_result_t<F>;
    auto initiate = [this](auto handler, auto&& job) {
        this->start_blocking(std::move(handler), std::move(job));
    };
    // Named first: g++ 12 destroys temporaries built inside a co_await expression twice.
    auto completion = asio::async_initiate<const asio::use_awaitable_t<>&,
                                           typename detail::BlockingSignature<Result>::type>(
        std::move(initiate), asio::use_awaitable, std::move(f));
    if constexpr (std::is_void_v<Result>) {
        co_await std::move(completion);
    } else {
        auto value = co_await std::move(completion);
        co_return std::move(*value);
    }
}

}  // namespace tolvane::runtime
