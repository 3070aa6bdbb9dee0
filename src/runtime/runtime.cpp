/*
 * Drives one io_context with a set of worker threads and records in thread-local state which run
 * time each thread belongs to. A worker marks itself as such, then runs handlers until the
 * io_context is stopped. The destructor and a constructor that fails midway share one shutdown
 * path, which ends and joins the workers.
 */
#include "runtime/runtime.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <exception>

#include "log/log.hpp"

namespace tolvane::runtime {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib::runtime";

thread_local ThreadContext t_context;

}  // namespace

ThreadContext current_context() {
    return t_context;
}

ScopedThreadContext::ScopedThreadContext(ThreadContext context) : previous_(t_context) {
    t_context = context;
}

ScopedThreadContext::~ScopedThreadContext() {
    t_context = previous_;
}

Runtime::Runtime(unsigned worker_threads, BlockingPoolLimits blocking)
    // The default concurrency hint: a one-thread hint would keep work posted by a worker that
    // blocks in place in that worker's private queue, out of the stand-in's reach.
    : keep_running_(io_.get_executor()), blocking_pool_(blocking) {
    const unsigned count = std::max(worker_threads, 1u);
    workers_.reserve(count);
    try {
        for (unsigned i = 0; i < count; ++i)
            workers_.emplace_back([this] { worker_main(); });
    } catch (...) {
        // The destructor does not run when a constructor throws, and destroying a still joinable
        // std::thread would terminate the process.
        stop_and_join();
        throw;
    }
}

Runtime::~Runtime() {
    // Members then go in reverse order: the pool finishes its jobs while `io_` still exists to
    // take their completions.
    stop_and_join();
}

void Runtime::stop_and_join() {
    keep_running_.reset();
    // Dropping the guard alone would leave the workers running until all pending work was done;
    // stopping makes them return without waiting for it.
    io_.stop();
    for (auto& worker : workers_) {
        if (worker.joinable())
            worker.join();
    }
}

void Runtime::worker_main() {
    ScopedThreadContext context({this, ThreadRole::Worker});
    // An exception from a handler leaves run() without stopping the io_context, so the worker can
    // enter it again without a restart.
    for (;;) {
        try {
            io_.run();
            return;
        } catch (const std::exception& error) {
            log::error(LOG_TARGET, "a handler failed on a worker thread: {}", error.what());
        } catch (...) {
            log::error(LOG_TARGET, "a handler failed on a worker thread");
        }
    }
}

asio::any_io_executor Runtime::executor() {
    return io_.get_executor();
}

void Runtime::spawn(asio::awaitable<void> task) {
    asio::co_spawn(io_, std::move(task), [](std::exception_ptr failure) {
        if (!failure)
            return;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            log::error(LOG_TARGET, "a detached task failed: {}", error.what());
        } catch (...) {
            log::error(LOG_TARGET, "a detached task failed");
        }
    });
}

Runtime* Runtime::current() {
    return t_context.role == ThreadRole::CurrentThreadEntry ? nullptr : t_context.runtime;
}

}  // namespace tolvane::runtime
