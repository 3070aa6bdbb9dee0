/*
 * Observes a Runtime through the tasks given to it: a spawned coroutine reports what it saw
 * through a promise, and the test waits for the matching future. The cases follow which run time
 * is current, the trip of a spawn_blocking job to another thread and back with its value or
 * exception, the logging of a failure nobody awaits, and a destructor that must end the workers
 * while a task is still waiting.
 */
#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "support/log_capture.hpp"
#include "support/threads.hpp"
#include "support/wait.hpp"

namespace tolvane::runtime {
namespace {

using testing::ready_in_time;

TEST(Runtime, NoRunTimeIsCurrentOnAPlainThread) {
    EXPECT_EQ(Runtime::current(), nullptr);
}

TEST(Runtime, SpawnedTasksRunOnWorkersWithTheRunTimeCurrent) {
    Runtime runtime(2);
    std::promise<Runtime*> seen;
    auto future = seen.get_future();
    auto task = [&]() -> asio::awaitable<void> {
        seen.set_value(Runtime::current());
        co_return;
    };
    runtime.spawn(task());
    // Asserted before get(), which would block without a bound if the task never ran.
    ASSERT_TRUE(ready_in_time(future));
    EXPECT_EQ(future.get(), &runtime);
}

TEST(Runtime, SpawnBlockingRunsOnThePoolAndResumesOnTheCallersExecutor) {
    Runtime runtime(1);
    // Thread ids from the three stages of one call: before the await, inside the job and after the
    // await.
    struct Seen {
        std::thread::id caller;
        std::thread::id job;
        std::thread::id resumed;
        int value = 0;
    };
    std::promise<Seen> done;
    auto future = done.get_future();
    auto task = [&]() -> asio::awaitable<void> {
        Seen seen;
        seen.caller = std::this_thread::get_id();
        // The job writes into the coroutine's frame, which stays alive while the task is
        // suspended. The task reads the fields only after it has resumed, so they need no lock.
        auto job = [&seen] {
            seen.job = std::this_thread::get_id();
            return 42;
        };
        seen.value = co_await runtime.spawn_blocking(std::move(job));
        seen.resumed = std::this_thread::get_id();
        done.set_value(seen);
    };
    runtime.spawn(task());
    ASSERT_TRUE(ready_in_time(future));
    const Seen seen = future.get();
    EXPECT_EQ(seen.value, 42);
    EXPECT_NE(seen.job, seen.caller);
    EXPECT_EQ(seen.resumed, seen.caller);  // the only worker
}

TEST(Runtime, SpawnBlockingRethrowsTheJobsExceptionInTheAwaitingTask) {
    Runtime runtime(1);
    std::promise<std::string> done;
    auto future = done.get_future();
    auto task = [&]() -> asio::awaitable<void> {
        auto job = []() -> int { throw std::runtime_error("job failed"); };
        try {
            co_await runtime.spawn_blocking(std::move(job));
            // Fulfils the promise on the wrong path too, so a lost exception shows up as a
            // differing text and not as a future that is never ready.
            done.set_value("no exception");
        } catch (const std::runtime_error& error) {
            done.set_value(error.what());
        }
    };
    runtime.spawn(task());
    ASSERT_TRUE(ready_in_time(future));
    EXPECT_EQ(future.get(), "job failed");
}

TEST(Runtime, AFailingDetachedTaskIsLoggedAndTheRunTimeGoesOn) {
    // Declared before the run time, so it is in place before a worker can log and is destroyed
    // after the run time.
    tolvane::testing::LogCapture capture;
    Runtime runtime(1);
    auto failing = []() -> asio::awaitable<void> {
        throw std::runtime_error("task broke");
        co_return;
    };
    runtime.spawn(failing());
    // Nobody awaits a spawned task, so the log is where its failure shows. It is written on a
    // worker, hence the polling.
    EXPECT_TRUE(testing::eventually(
        [&] { return capture.contains("a detached task failed: task broke"); }));
    std::promise<void> later;
    auto future = later.get_future();
    auto next = [&]() -> asio::awaitable<void> {
        later.set_value();
        co_return;
    };
    // The same single worker has to run this task, which shows that the exception did not end it.
    runtime.spawn(next());
    EXPECT_TRUE(ready_in_time(future));
}

TEST(Runtime, DestructionJoinsWorkersAndDropsUnfinishedTasks) {
    // Lives in the waiting coroutine's frame, so its destructor tells when that frame goes. The
    // separate finished flag tells a dropped task from one that ran to its end.
    struct SetOnDestruction {
        std::atomic<bool>& flag;
        ~SetOnDestruction() { flag = true; }
    };
    const std::size_t threads_before = tolvane::testing::live_thread_count();
    auto runtime = std::make_unique<Runtime>(2);
    std::atomic<bool> dropped{false};
    std::atomic<bool> finished{false};
    std::promise<void> waiting;
    auto started = waiting.get_future();
    auto forever = [&]() -> asio::awaitable<void> {
        SetOnDestruction guard{dropped};
        // An hour cannot pass during the test, so the task is certain to be unfinished at reset.
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::hours(1));
        // Signalled once the guard exists. If reset came before the task had started, there would
        // be no guard to set the flag.
        waiting.set_value();
        co_await timer.async_wait(asio::use_awaitable);
        finished = true;
    };
    runtime->spawn(forever());
    ASSERT_TRUE(ready_in_time(started));
    runtime.reset();  // returns although the task never finishes
    EXPECT_EQ(tolvane::testing::live_thread_count(), threads_before) << "a worker outlived it";
    EXPECT_TRUE(dropped) << "the waiting task's frame was not destroyed";
    EXPECT_FALSE(finished);
}

}  // namespace
}  // namespace tolvane::runtime
