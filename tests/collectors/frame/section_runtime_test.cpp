/*
 * Checks how `block_on_section` drives a section's coroutine to its result from three kinds of
 * caller: a plain thread, a coroutine inside `block_on_current_thread`, and a worker of a running
 * `Runtime`. The bodies record thread ids, counts or flags through captured references, and the
 * tests read them once the call has returned or thrown.
 */
#include "collectors/section_runtime.hpp"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "runtime/async_lock.hpp"
#include "support/threads.hpp"
#include "support/wait.hpp"

namespace tolvane::collectors {
namespace {

using namespace std::chrono_literals;

struct Seen {
    std::thread::id first_poll;
    std::thread::id after_timer;
};

TEST(BlockOnSection, OnAPlainThreadAPrivateRunTimeServesTheBodyAndIsGoneAfter) {
    const std::size_t threads_before = testing::live_thread_count();
    std::size_t threads_inside = 0;
    auto body = [&]() -> asio::awaitable<Seen> {
        Seen seen;
        seen.first_poll = std::this_thread::get_id();
        threads_inside = testing::live_thread_count();
        // The timer makes the coroutine really suspend, so the second id tells which thread
        // resumes it. Without a wait, both ids would trivially be equal.
        asio::steady_timer timer(co_await asio::this_coro::executor, 1ms);
        co_await timer.async_wait(asio::use_awaitable);
        seen.after_timer = std::this_thread::get_id();
        co_return seen;
    };
    const Seen seen = block_on_section(body());
    EXPECT_EQ(seen.first_poll, std::this_thread::get_id());
    EXPECT_EQ(seen.after_timer, std::this_thread::get_id());
    EXPECT_GT(threads_inside, threads_before);
    EXPECT_EQ(testing::live_thread_count(), threads_before);
    EXPECT_EQ(runtime::Runtime::current(), nullptr);
}

TEST(BlockOnSection, ABodyThatNeverWaitsIsPolledOnceOnTheCallingThread) {
    int polls = 0;
    auto body = [&]() -> asio::awaitable<std::thread::id> {
        ++polls;
        co_return std::this_thread::get_id();
    };
    EXPECT_EQ(block_on_section(body()), std::this_thread::get_id());
    EXPECT_EQ(polls, 1);
}

TEST(BlockOnSection, TheBodysFailureReachesTheCaller) {
    auto body = []() -> asio::awaitable<int> {
        throw std::runtime_error("probe exploded");
        // Unreachable, but it makes the lambda a coroutine. Without it the exception would leave
        // `body()` itself, before `block_on_section` was entered.
        co_return 0;
    };
    EXPECT_THROW(block_on_section(body()), std::runtime_error);
}

TEST(BlockOnSection, ARunTimeThatCannotBeBuiltFailsWithItsCause) {
    bool body_ran = false;
    auto body = [&]() -> asio::awaitable<int> {
        body_ran = true;
        co_return 1;
    };
    auto failing_factory = []() -> std::unique_ptr<runtime::Runtime> {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "thread creation");
    };
    try {
        // `body()` only creates a suspended coroutine, so `body_ran` stays false unless something
        // resumes it.
        block_on_section(body(), failing_factory);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        // `std::system_error` is itself a `std::runtime_error`, so the catch clause would accept
        // the factory's raw error too. The prefix shows that it was wrapped, and the search below
        // that the cause was kept.
        EXPECT_TRUE(message.starts_with("the asynchronous run time cannot be created: "))
            << message;
        EXPECT_NE(message.find("thread creation"), std::string::npos) << message;
    }
    EXPECT_FALSE(body_ran);
}

TEST(BlockOnSection, InsideACurrentThreadEntryItRefusesInsteadOfBlocking) {
    bool body_ran = false;
    auto body = [&]() -> asio::awaitable<int> {
        body_ran = true;
        co_return 1;
    };
    auto outer = [&]() -> asio::awaitable<bool> {
        try {
            block_on_section(body());
        } catch (const std::logic_error&) {
            co_return true;
        }
        co_return false;
    };
    EXPECT_TRUE(runtime::block_on_current_thread(outer()));
    EXPECT_FALSE(body_ran);
}

// The gate is locked before any task starts. The section then blocks the only worker on that gate,
// and the opener queued behind it must still get to run, or neither can finish. The body must
// nevertheless resume on the thread that called `block_on_section`.
TEST(BlockOnSection, OnAWorkerItBlocksInPlaceWhileTheRunTimesOtherTasksRun) {
    runtime::Runtime host(1);
    runtime::AsyncMutex gate;
    auto close_gate = [&]() -> asio::awaitable<runtime::AsyncMutex::Guard> {
        co_return co_await gate.lock();
    };
    std::mutex closed_mutex;
    std::optional<runtime::AsyncMutex::Guard> closed(
        runtime::block_on_current_thread(close_gate()));
    // Called by the opener task and by the test thread, hence the mutex. A second call finds the
    // optional empty and does nothing.
    auto open_gate = [&] {
        std::lock_guard lock(closed_mutex);
        closed.reset();
    };

    std::promise<bool> same_thread;
    auto future = same_thread.get_future();
    // The section body waits until a task queued behind it on the one worker has run.
    auto section = [&]() -> asio::awaitable<void> {
        const auto worker = std::this_thread::get_id();
        auto body = [&]() -> asio::awaitable<std::thread::id> {
            auto open = co_await gate.lock();
            co_return std::this_thread::get_id();
        };
        same_thread.set_value(block_on_section(body()) == worker);
        co_return;
    };
    auto opener = [&]() -> asio::awaitable<void> {
        open_gate();
        co_return;
    };
    host.spawn(section());
    host.spawn(opener());
    const bool finished = testing::ready_in_time(future);
    // Comes before the assertion, which may leave the function: if the opener never ran, this
    // releases the section so that it is not left waiting on the gate.
    open_gate();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(future.get());
}

}  // namespace
}  // namespace tolvane::collectors
