/*
 * Drives coroutines from the test thread through two blocking entries, block_on with a run time
 * and block_on_current_thread without one, and checks which thread the body runs on, which run
 * time is current meanwhile and how results and exceptions come back. Bodies report through their
 * return value, as wait_on_timer does with a Trace, or through expectations inside the coroutine.
 * Later tests cover entries that are refused and a worker that blocks through block_in_place while
 * another task still has to run.
 */
#include "runtime/block_on.hpp"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "runtime/async_lock.hpp"
#include "runtime/runtime.hpp"
#include "support/wait.hpp"

namespace tolvane::runtime {
namespace {

using testing::ready_in_time;

struct Trace {
    std::thread::id before_wait;
    std::thread::id after_wait;
    Runtime* current = nullptr;
};

// Waits on a timer bound to the body's own executor.
asio::awaitable<Trace> wait_on_timer() {
    Trace trace;
    trace.before_wait = std::this_thread::get_id();
    trace.current = Runtime::current();
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
    co_await timer.async_wait(asio::use_awaitable);
    trace.after_wait = std::this_thread::get_id();
    co_return trace;
}

TEST(BlockOn, RunsTheBodyOnTheCallingThreadWhileTheRunTimeServesItsTimers) {
    Runtime runtime(2);
    const Trace trace = block_on(runtime, wait_on_timer());
    EXPECT_EQ(trace.before_wait, std::this_thread::get_id());
    EXPECT_EQ(trace.after_wait, std::this_thread::get_id());
    EXPECT_EQ(trace.current, &runtime);
    EXPECT_EQ(Runtime::current(), nullptr);  // restored after the entry
}

TEST(BlockOn, TheBodysExecutorRegistersIoWithTheRunTime) {
    Runtime runtime(1);
    // The closure is a named local because a coroutine lambda reads its captures through the
    // closure object, which has to live until the coroutine ends.
    auto body = [&]() -> asio::awaitable<bool> {
        auto executor = co_await asio::this_coro::executor;
        // Compares addresses: the executor must belong to this very context, not to a private one
        // of the entry.
        co_return &asio::query(executor, asio::execution::context) == &runtime.io_context();
    };
    EXPECT_TRUE(block_on(runtime, body()));
}

TEST(BlockOn, PassesTheBodysExceptionToTheCaller) {
    Runtime runtime(1);
    auto body = []() -> asio::awaitable<int> {
        throw std::runtime_error("body failed");
        // Never reached, but it makes the lambda a coroutine. Without it the throw would leave
        // body() itself, before block_on is entered.
        co_return 0;
    };
    EXPECT_THROW(
        {
            try {
                block_on(runtime, body());
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "body failed");
                // Rethrown so that EXPECT_THROW still sees the type once the message has been
                // checked.
                throw;
            }
        },
        std::runtime_error);
}

TEST(BlockOn, BlockingJobsResumeTheBodyOnTheCallingThread) {
    Runtime runtime(1);
    auto body = [&]() -> asio::awaitable<std::thread::id> {
        auto job = [] { return 5; };
        const int five = co_await runtime.spawn_blocking(std::move(job));
        // An EXPECT, since the plain return inside an ASSERT is not allowed in a coroutine.
        EXPECT_EQ(five, 5);
        co_return std::this_thread::get_id();
    };
    EXPECT_EQ(block_on(runtime, body()), std::this_thread::get_id());
}

TEST(BlockOnCurrentThread, RunsTimersOnTheCallingThreadAlone) {
    const Trace trace = block_on_current_thread(wait_on_timer());
    EXPECT_EQ(trace.after_wait, std::this_thread::get_id());
    // Null here, where the same body under block_on saw its run time.
    EXPECT_EQ(trace.current, nullptr);
    EXPECT_EQ(current_context().role, ThreadRole::None);
}

TEST(BlockInPlace, RefusesInsideACurrentThreadEntry) {
    auto body = []() -> asio::awaitable<bool> {
        // Still false at the end only if the refusal comes before the callable is run.
        bool ran = false;
        EXPECT_THROW(block_in_place([&] { ran = true; }), std::logic_error);
        co_return ran;
    };
    EXPECT_FALSE(block_on_current_thread(body()));
}

TEST(BlockOn, RefusesToNestInsideAnEntry) {
    Runtime runtime(1);
    auto inner = []() -> asio::awaitable<int> { co_return 1; };
    auto outer = [&]() -> asio::awaitable<void> {
        // An awaitable starts suspended, so the refused inner body never runs.
        EXPECT_THROW(block_on(runtime, inner()), std::logic_error);
        co_return;
    };
    block_on(runtime, outer());
}

TEST(BlockInPlace, OnTheOnlyWorkerTheRunTimesOtherTasksStillRun) {
    Runtime runtime(1);
    AsyncMutex gate;
    // The test thread closes the gate; a task spawned after the blocking one opens it.
    auto close_gate = [&]() -> asio::awaitable<AsyncMutex::Guard> {
        co_return co_await gate.lock();
    };
    std::mutex closed_mutex;
    // The guard leaves the coroutine as its result and sits in an optional, so the lock outlives
    // the entry and can be released at a chosen moment.
    std::optional<AsyncMutex::Guard> closed(block_on_current_thread(close_gate()));
    // Called by the opening task and again by the test thread. The mutex keeps the two apart, and
    // the second reset finds the optional empty and does nothing.
    auto open_gate = [&] {
        std::lock_guard lock(closed_mutex);
        closed.reset();
    };

    std::promise<std::thread::id> blocked_body_ran_on;
    auto future = blocked_body_ran_on.get_future();
    auto blocking_task = [&]() -> asio::awaitable<void> {
        const auto worker = std::this_thread::get_id();
        auto body = [&]() -> asio::awaitable<std::thread::id> {
            auto open = co_await gate.lock();
            co_return std::this_thread::get_id();
        };
        // The body keeps this worker's thread while it waits for the gate, so the opening task has
        // to make progress although the only worker is held here.
        const auto ran_on = block_in_place([&] { return block_on(runtime, body()); });
        EXPECT_EQ(ran_on, worker);
        blocked_body_ran_on.set_value(ran_on);
        co_return;
    };
    auto opening_task = [&]() -> asio::awaitable<void> {
        open_gate();
        co_return;
    };
    // The order matters: with the opener first, the gate could already be open when the body asks
    // for it, and nothing would block.
    runtime.spawn(blocking_task());
    runtime.spawn(opening_task());
    const bool finished = ready_in_time(future);
    open_gate();  // never leave the worker blocked, even when the test fails
    ASSERT_TRUE(finished);
}

}  // namespace
}  // namespace tolvane::runtime
