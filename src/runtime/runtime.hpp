/// The host's multi-thread asynchronous run time: worker threads, a blocking pool, detached tasks.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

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

/// Worker threads serving one io_context (I/O, timers, coroutines) plus a pool for blocking jobs.
class Runtime {
  public:
    /// Starts the workers (0 = one per hardware thread); throws std::system_error when a thread
    /// cannot be started, after stopping the ones already running.
    explicit Runtime(unsigned worker_threads = 0);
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

    /// Runs `f` on the blocking pool; the caller resumes on its own executor with f's result,
    /// or with f's exception rethrown.
    template <typename F>
    asio::awaitable<std::invoke_result_t<F>> spawn_blocking(F f);

    /// The run time the calling thread works in or has current, else nullptr.
    static Runtime* current();

  private:
    void worker_main();
    void stop_and_join();

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> keep_running_;
    asio::thread_pool blocking_pool_;
    std::vector<std::thread> workers_;
};

namespace detail {

/// Runs `f` with `runtime` current, as a blocking job does.
template <typename F>
asio::awaitable<std::invoke_result_t<F>> invoke_as_coroutine(Runtime* runtime, F f) {
    ScopedThreadContext context({runtime, ThreadRole::Registered});
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        f();
        co_return;
    } else {
        co_return f();
    }
}

}  // namespace detail

template <typename F>
asio::awaitable<std::invoke_result_t<F>> Runtime::spawn_blocking(F f) {
    // Named first: g++ 12 destroys temporaries built inside a co_await expression twice.
    auto job = detail::invoke_as_coroutine(this, std::move(f));
    co_return co_await asio::co_spawn(blocking_pool_, std::move(job), asio::use_awaitable);
}

}  // namespace tolvane::runtime
