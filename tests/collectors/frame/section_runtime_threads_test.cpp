// The private run time of a section call is small: one worker, and a blocking thread only
// while the body waits on a blocking step.
#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <chrono>

#include "collectors/section_runtime.hpp"
#include "support/threads.hpp"

namespace tolvane::collectors {
namespace {

using testing::live_thread_count;

struct Counts {
    std::size_t at_first_poll = 0;
    std::size_t in_blocking_step = 0;
    std::size_t after_timer = 0;
};

TEST(SectionRunTimeThreads, ASectionCallStartsOneWorkerAndABlockingThreadOnlyWhenItBlocks) {
    const std::size_t before = live_thread_count();
    auto body = []() -> asio::awaitable<Counts> {
        Counts counts;
        counts.at_first_poll = live_thread_count();
        auto step = [] { return live_thread_count(); };
        counts.in_blocking_step = co_await runtime::Runtime::current()->spawn_blocking(step);
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
        co_await timer.async_wait(asio::use_awaitable);
        counts.after_timer = live_thread_count();
        co_return counts;
    };
    const Counts counts = block_on_section(body());
    EXPECT_EQ(counts.at_first_poll, before + 1);
    EXPECT_EQ(counts.in_blocking_step, before + 2);
    EXPECT_LE(counts.after_timer, before + 2);
    EXPECT_EQ(live_thread_count(), before);
}

}  // namespace
}  // namespace tolvane::collectors
