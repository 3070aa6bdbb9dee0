/*
 * Checks how BlockingPool manages its threads: when a post starts one, how the cap makes jobs
 * queue, how idle threads end and what destruction does with jobs still queued. Jobs from
 * gated_job enter the Tally, block on the Gate and leave the Tally, so a test can wait until a
 * known number is running, check the pool while they are held, then open the gate and let them
 * finish. Counts that change in the background are polled with eventually.
 */
#include "runtime/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "gated_jobs.hpp"
#include "support/threads.hpp"
#include "support/wait.hpp"

namespace tolvane::runtime {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Gate;
using testing::ready_in_time;
using testing::Tally;

// Far longer than a test runs, so no idle thread ends by itself and exact thread counts can be
// expected.
constexpr auto LONG_KEEP_ALIVE = std::chrono::minutes(10);

// The job keeps references to gate and tally, so both must outlive its run.
BlockingPool::Job gated_job(const Gate& gate, Tally& tally) {
    return [&gate, &tally]() noexcept {
        tally.enter();
        gate.wait();
        tally.leave();
    };
}

TEST(BlockingPool, StartsAThreadOnlyWhenNoIdleOneCanTakeTheJob) {
    BlockingPool pool({.max_threads = 8, .keep_alive = LONG_KEEP_ALIVE});
    EXPECT_EQ(pool.thread_count(), 0u);

    Gate gate;
    Tally tally;
    pool.post(gated_job(gate, tally));
    // Once the first job holds its thread, the next post cannot find an idle one.
    ASSERT_TRUE(eventually([&] { return tally.running == 1; }));
    EXPECT_EQ(pool.thread_count(), 1u);
    pool.post(gated_job(gate, tally));  // the first thread is busy
    ASSERT_TRUE(eventually([&] { return tally.running == 2; }));
    EXPECT_EQ(pool.thread_count(), 2u);

    gate.open();
    ASSERT_TRUE(eventually([&] { return pool.idle_thread_count() == 2; }));
    for (int i = 0; i < 2; ++i) {
        std::promise<std::thread::id> ran_on;
        auto future = ran_on.get_future();
        pool.post([&ran_on]() noexcept { ran_on.set_value(std::this_thread::get_id()); });
        ASSERT_TRUE(ready_in_time(future));
        // A job's future is ready before its thread is idle again. Without this wait the next
        // round could find fewer idle threads than it counts on.
        ASSERT_TRUE(eventually([&] { return pool.idle_thread_count() == 2; }));
    }
    EXPECT_EQ(pool.thread_count(), 2u);  // idle threads took the later jobs
}

TEST(BlockingPool, NeverRunsMoreThreadsThanItsCapAndQueuesTheRest) {
    constexpr int CAP = 3;
    constexpr int JOBS = 12;
    BlockingPool pool({.max_threads = CAP, .keep_alive = LONG_KEEP_ALIVE});
    Gate gate;
    Tally tally;
    for (int i = 0; i < JOBS; ++i)
        pool.post(gated_job(gate, tally));
    // With 12 jobs and a cap of 3, three hold the threads and nine stay queued until the gate
    // opens.
    ASSERT_TRUE(eventually([&] { return tally.running == CAP; }));
    EXPECT_EQ(pool.thread_count(), static_cast<std::size_t>(CAP));

    gate.open();
    ASSERT_TRUE(eventually([&] { return tally.finished == JOBS; }));
    // The peak covers the draining too, when threads go from one job to the next.
    EXPECT_EQ(tally.most, CAP);
    EXPECT_EQ(pool.thread_count(), static_cast<std::size_t>(CAP));
}

TEST(BlockingPool, IdleThreadsEndAfterTheKeepAliveAndNewJobsStartThemAgain) {
    const std::size_t threads_before = testing::live_thread_count();
    BlockingPool pool({.max_threads = 4, .keep_alive = 20ms});
    {
        Gate gate;
        Tally tally;
        for (int i = 0; i < 3; ++i)
            pool.post(gated_job(gate, tally));
        // Holding all three jobs at once forces three threads, one below the cap, and a busy
        // thread cannot reach its keep-alive.
        ASSERT_TRUE(eventually([&] { return tally.running == 3; }));
        EXPECT_EQ(testing::live_thread_count(), threads_before + 3);
        gate.open();
        ASSERT_TRUE(eventually([&] { return tally.finished == 3; }));
    }
    EXPECT_TRUE(eventually([&] { return pool.thread_count() == 0; }));
    // Polled apart from the pool's own count, because the system may list an ended thread a little
    // longer.
    EXPECT_TRUE(eventually([&] { return testing::live_thread_count() == threads_before; }));

    std::promise<void> ran;
    auto future = ran.get_future();
    // The pool has no thread left here, so this job runs only if post starts a new one.
    pool.post([&ran]() noexcept { ran.set_value(); });
    EXPECT_TRUE(ready_in_time(future));
}

TEST(BlockingPool, EveryJobRunsWhilePostersFloodItAndThreadsComeAndGo) {
    // A keep-alive this short makes threads end between bursts, racing with the posts that
    // need them.
    constexpr std::size_t CAP = 4;
    constexpr int POSTERS = 8;
    constexpr int JOBS_PER_POSTER = 500;
    BlockingPool pool({.max_threads = CAP, .keep_alive = 1ms});
    std::atomic<int> done{0};
    std::atomic<bool> over_cap{false};
    {
        // The jthreads join at the end of this block, so all 8 * 500 = 4000 posts are made before
        // the count is awaited.
        std::vector<std::jthread> posters;
        for (int p = 0; p < POSTERS; ++p) {
            posters.emplace_back([&] {
                for (int j = 0; j < JOBS_PER_POSTER; ++j) {
                    pool.post([&]() noexcept { ++done; });
                    // Each poster looks right after its own post, which can catch a brief excess
                    // that a single check at the end would miss.
                    if (pool.thread_count() > CAP)
                        over_cap = true;
                    // Yields ten times per poster, at j = 0, 50, up to 450, to vary how the
                    // posters interleave.
                    if (j % 50 == 0)
                        std::this_thread::yield();
                }
            });
        }
    }
    EXPECT_TRUE(eventually([&] { return done == POSTERS * JOBS_PER_POSTER; }));
    EXPECT_FALSE(over_cap);
}

TEST(BlockingPool, DestructionRunsTheQueuedJobsAndJoinsEveryThread) {
    const std::size_t threads_before = testing::live_thread_count();
    Gate gate;
    Tally tally;
    // Held by pointer so that the test decides when the destructor runs.
    auto pool = std::make_unique<BlockingPool>(
        BlockingPoolLimits{.max_threads = 2, .keep_alive = LONG_KEEP_ALIVE});
    for (int i = 0; i < 6; ++i)
        pool->post(gated_job(gate, tally));
    // Two jobs hold both threads, which leaves four in the queue for the destructor to deal with.
    ASSERT_TRUE(eventually([&] { return tally.running == 2; }));
    // Races with the destructor: jobs still queued when it starts must run all the same. An
    // OwnedThread, so that the opener too is gone from the thread list once joined.
    OwnedThread opener([&] { gate.open(); });
    pool.reset();
    opener.join();
    // Read once, without polling: after reset has returned, all six jobs must have run and the
    // threads must be gone.
    EXPECT_EQ(tally.finished, 6);
    EXPECT_EQ(testing::live_thread_count(), threads_before);
}

}  // namespace
}  // namespace tolvane::runtime
