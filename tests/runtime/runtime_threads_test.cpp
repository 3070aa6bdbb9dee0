// How many threads a run time keeps: its workers from the start, blocking threads only while
// jobs need them.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "gated_jobs.hpp"
#include "runtime/block_on.hpp"
#include "runtime/runtime.hpp"
#include "support/threads.hpp"
#include "support/wait.hpp"

namespace tolvane::runtime {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Gate;
using testing::live_thread_count;
using testing::ready_in_time;
using testing::Tally;

TEST(RuntimeThreads, StartsItsWorkersAndNoBlockingThreadUntilAJobComes) {
    const std::size_t before = live_thread_count();
    {
        Runtime runtime(2, {.max_threads = 4});
        // Read once, without polling: both workers must be listed by the time the constructor
        // returns.
        EXPECT_EQ(live_thread_count(), before + 2);
        EXPECT_EQ(runtime.blocking_thread_count(), 0u);
    }
    EXPECT_EQ(live_thread_count(), before);
}

TEST(RuntimeThreads, NoThreadIsListedOnceTheRunTimeIsGone) {
    const std::size_t before = live_thread_count();
    // Many rounds, since a thread that lingers in the system's list shows up only now and then.
    for (int i = 0; i < 300; ++i) {
        { Runtime runtime(1); }
        ASSERT_EQ(live_thread_count(), before) << "round " << i;
    }
}

TEST(RuntimeThreads, BlockingCallsBeyondTheCapWaitTheirTurnAndAllResume) {
    constexpr int CALLS = 8;
    constexpr std::size_t CAP = 2;
    Runtime runtime(1, {.max_threads = CAP, .keep_alive = 10min});
    Gate gate;
    Tally tally;
    // Sized up front with one promise per call, so tasks write to separate elements and the vector
    // never moves them.
    std::vector<std::promise<int>> results(CALLS);
    // As a parameter, i is copied into each coroutine's frame. A captured loop variable would be
    // shared by all the calls and keep changing.
    auto call = [&](int i) -> asio::awaitable<void> {
        auto job = [&, i] {
            tally.enter();
            gate.wait();
            tally.leave();
            return i;
        };
        // The await suspends the task without holding the worker, so one worker can start all
        // eight calls while two jobs run and six wait.
        const int value = co_await runtime.spawn_blocking(std::move(job));
        results[i].set_value(value);
    };
    for (int i = 0; i < CALLS; ++i)
        runtime.spawn(call(i));
    ASSERT_TRUE(eventually([&] { return tally.running == static_cast<int>(CAP); }));
    EXPECT_EQ(runtime.blocking_thread_count(), CAP);
    gate.open();
    for (int i = 0; i < CALLS; ++i) {
        auto future = results[i].get_future();
        ASSERT_TRUE(ready_in_time(future));
        // Getting i back shows that each result reached its own caller.
        EXPECT_EQ(future.get(), i);
    }
    // Checked at the end, so it also covers the six jobs that ran after the gate was opened.
    EXPECT_EQ(tally.most, static_cast<int>(CAP));
}

TEST(RuntimeThreads, IdleBlockingThreadsEndWhileTheWorkersStay) {
    const std::size_t before = live_thread_count();
    Runtime runtime(1, {.max_threads = 4, .keep_alive = 20ms});
    auto body = [&]() -> asio::awaitable<int> {
        auto job = [] { return 3; };
        co_return co_await runtime.spawn_blocking(std::move(job));
    };
    // The body runs on the test thread, which the first count already includes.
    EXPECT_EQ(block_on(runtime, body()), 3);
    EXPECT_TRUE(eventually([&] { return runtime.blocking_thread_count() == 0; }));
    // The one thread above the starting count is the worker, which the keep-alive does not touch.
    EXPECT_TRUE(eventually([&] { return live_thread_count() == before + 1; }));
}

TEST(RuntimeThreads, ABlockingEntryWaitsForAJobThatOutlastsEverythingElse) {
    Runtime runtime(1);
    Gate gate;
    Tally tally;
    auto body = [&]() -> asio::awaitable<int> {
        auto job = [&] {
            tally.enter();
            gate.wait();
            tally.leave();
            return 11;
        };
        // While the gate is shut no timer or other task is pending, so the entry must not return
        // just because it has nothing else to do.
        co_return co_await runtime.spawn_blocking(std::move(job));
    };
    // A thread of its own, because block_on occupies the test thread. It waits for the job to be
    // running, so the entry really is waiting on a held job.
    std::jthread opener([&] {
        if (eventually([&] { return tally.running == 1; }))
            gate.open();
    });
    EXPECT_EQ(block_on(runtime, body()), 11);
}

}  // namespace
}  // namespace tolvane::runtime
