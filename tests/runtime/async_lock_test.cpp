/*
 * Checks the read-write lock and the mutex for coroutines. Tasks spawned on a Runtime take the
 * locks and suspend while holding them, so that a failure to exclude others has a chance to show.
 * The test thread never takes a lock itself: it waits, with a time limit, on a promise that the
 * tasks fulfil, and then compares a final value, an event order or a runtime.
 */
#include "runtime/async_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/runtime.hpp"
#include "support/wait.hpp"

namespace tolvane::runtime {
namespace {

using testing::ready_in_time;

/// Lets every other ready task of the executor run once.
asio::awaitable<void> yield() {
    auto executor = co_await asio::this_coro::executor;
    // Uses post because dispatch may continue at once on the same thread, giving the other tasks
    // no turn.
    co_await asio::post(executor, asio::use_awaitable);
}

/// Counts finished tasks and fulfils a promise with the last one.
class Countdown {
  public:
    explicit Countdown(int count) : remaining_(count) {}
    void done() {
        // The decrement is atomic, so exactly one caller sees zero and the promise is set once,
        // even when tasks finish on different threads.
        if (--remaining_ == 0)
            all_done_.set_value();
    }
    bool wait() {
        // A promise hands out its future once, so a second call to wait() would throw.
        auto future = all_done_.get_future();
        return ready_in_time(future);
    }

  private:
    std::atomic<int> remaining_;
    std::promise<void> all_done_;
};

/// Records events from several tasks in order.
class Journal {
  public:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<std::string> events() const {
        // The copy is made under the mutex, so the caller can read it while tasks go on adding
        // events.
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// Read-modify-write with a suspension inside: lost updates show a missing exclusion.
asio::awaitable<void> increment_rw(AsyncRwLock<int>& lock, int times, Countdown& countdown) {
    for (int i = 0; i < times; ++i) {
        // The guard lives for one round of the loop, so the lock is released and contended for
        // again each time.
        auto guard = co_await lock.write();
        const int before = *guard;
        co_await yield();
        *guard = before + 1;
    }
    countdown.done();
}

asio::awaitable<void> increment_mutex(AsyncMutex& mutex, int& value, int times,
                                      Countdown& countdown) {
    for (int i = 0; i < times; ++i) {
        auto guard = co_await mutex.lock();
        // The value is a plain int that the mutex alone protects. If two tasks both read 5 before
        // either wrote, both would store 6 and one update would be lost.
        const int before = value;
        co_await yield();
        value = before + 1;
    }
    countdown.done();
}

class AsyncLockOnWorkers : public ::testing::TestWithParam<unsigned> {};

TEST_P(AsyncLockOnWorkers, WriteLocksExcludeEachOther) {
    AsyncRwLock<int> lock(0);
    constexpr int TASKS = 50;
    constexpr int TIMES = 40;
    Countdown countdown(TASKS);
    {
        // The inner block ends this runtime before the result is read on a new one.
        Runtime runtime(GetParam());
        for (int i = 0; i < TASKS; ++i)
            runtime.spawn(increment_rw(lock, TIMES, countdown));
        ASSERT_TRUE(countdown.wait());
    }
    std::promise<int> result;
    auto future = result.get_future();
    Runtime runtime(1);
    auto read = [&]() -> asio::awaitable<void> {
        auto guard = co_await lock.read();
        result.set_value(*guard);
    };
    runtime.spawn(read());
    ASSERT_TRUE(ready_in_time(future));
    // 50 tasks of 40 rounds must give exactly 2000; a lost update leaves less.
    EXPECT_EQ(future.get(), TASKS * TIMES);
}

TEST_P(AsyncLockOnWorkers, MutexExcludes) {
    AsyncMutex mutex;
    int value = 0;
    constexpr int TASKS = 50;
    constexpr int TIMES = 40;
    Countdown countdown(TASKS);
    Runtime runtime(GetParam());
    for (int i = 0; i < TASKS; ++i) {
        runtime.spawn(increment_mutex(mutex, value, TIMES, countdown));
    }
    // Must come before the read of value: waiting on the promise makes the tasks' writes visible
    // to this thread.
    ASSERT_TRUE(countdown.wait());
    EXPECT_EQ(value, TASKS * TIMES);
}

// One worker: a waiter that blocked its thread would stop every other task.
INSTANTIATE_TEST_SUITE_P(WorkerCounts, AsyncLockOnWorkers, ::testing::Values(1u, 8u));

TEST(AsyncRwLock, ReadersHoldTheLockTogether) {
    AsyncRwLock<std::string> lock("shared");
    std::promise<std::string> done;
    auto future = done.get_future();
    Runtime runtime(1);
    auto both = [&]() -> asio::awaitable<void> {
        auto first = co_await lock.read();
        auto second = co_await lock.read();  // would never return if readers excluded each other
        done.set_value(*first + "+" + *second);
    };
    runtime.spawn(both());
    ASSERT_TRUE(ready_in_time(future));
    EXPECT_EQ(future.get(), "shared+shared");
}

TEST(AsyncRwLock, WriterWaitsForReadersThenQueuedReadersWaitForTheWriter) {
    AsyncRwLock<std::string> lock("initial");
    Journal journal;
    // Counts W1, R2 and W2. The first reader is left out, as the others cannot finish before it
    // releases.
    Countdown countdown(3);
    Runtime runtime(1);
    // The name is taken by value, so it is kept in the coroutine frame and survives suspension.
    auto writer = [&](std::string name) -> asio::awaitable<void> {
        auto guard = co_await lock.write();
        journal.add(name + " writes after " + *guard);
        *guard = name;
        // Suspends while still holding the write lock, giving R2 a chance to enter too early if
        // exclusion failed.
        co_await yield();
        countdown.done();
    };
    auto reader = [&](std::string name) -> asio::awaitable<void> {
        auto guard = co_await lock.read();
        journal.add(name + " reads " + *guard);
        countdown.done();
    };
    auto first_reader = [&]() -> asio::awaitable<void> {
        auto guard = co_await lock.read();
        auto writer_task = writer("W1");
        runtime.spawn(std::move(writer_task));
        // Lets W1 reach the lock and queue before R2 and W2 are started, which fixes the order of
        // the queue.
        co_await yield();
        auto late_reader = reader("R2");  // queued behind W1, not let in beside the first reader
        runtime.spawn(std::move(late_reader));
        auto second_writer = writer("W2");
        runtime.spawn(std::move(second_writer));
        for (int i = 0; i < 5; ++i)
            co_await yield();
        // Recorded while the guard is still held, since it is released when the coroutine ends.
        // Any entry ahead of this one would mean that a waiter got in too early.
        journal.add("R1 releases");
    };
    runtime.spawn(first_reader());
    ASSERT_TRUE(countdown.wait());
    EXPECT_EQ(journal.events(), (std::vector<std::string>{"R1 releases", "W1 writes after initial",
                                                          "R2 reads W1", "W2 writes after W1"}));
}

TEST(AsyncRwLock, WaitersResumeOnTheirOwnExecutors) {
    AsyncRwLock<int> lock(0);
    Runtime holder_runtime(1);
    Runtime waiter_runtime(1);
    std::promise<void> held;
    std::promise<void> release;
    std::promise<Runtime*> resumed_in;
    auto held_future = held.get_future();
    auto resumed_future = resumed_in.get_future();
    auto holder = [&]() -> asio::awaitable<void> {
        auto guard = co_await lock.write();
        held.set_value();
        // Keeps the holder suspended with its write guard until the test thread sets release.
        auto release_job = [future = release.get_future()]() mutable { future.wait(); };
        co_await holder_runtime.spawn_blocking(std::move(release_job));
    };
    holder_runtime.spawn(holder());
    // Ensures that the lock is taken before the waiter starts.
    ASSERT_TRUE(ready_in_time(held_future));
    auto waiter = [&]() -> asio::awaitable<void> {
        auto guard = co_await lock.write();
        // Runs after the lock is granted. A waiter resumed directly by the releasing task would
        // report holder_runtime here.
        resumed_in.set_value(Runtime::current());
    };
    waiter_runtime.spawn(waiter());
    release.set_value();
    ASSERT_TRUE(ready_in_time(resumed_future));
    EXPECT_EQ(resumed_future.get(), &waiter_runtime);
}

}  // namespace
}  // namespace tolvane::runtime
