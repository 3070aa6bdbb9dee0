// The host's run time keeps two workers for the life of the program; blocking threads live only
// while jobs keep them busy.
#include "host/async_runtime.hpp"

#include <gtest/gtest.h>

#include <future>

#include "support/threads.hpp"
#include "support/wait.hpp"

namespace tolvane::testing {
namespace {

TEST(HostAsyncRuntime, KeepsTwoWorkersAndEndsIdleBlockingThreads) {
    const std::size_t before = live_thread_count();
    auto& runtime = host::async_runtime();
    EXPECT_EQ(live_thread_count(), before + 2);
    EXPECT_EQ(runtime.blocking_thread_count(), 0u);

    std::promise<std::size_t> blocking_threads;
    auto future = blocking_threads.get_future();
    auto task = [&]() -> boost::asio::awaitable<void> {
        auto job = [&] { return runtime.blocking_thread_count(); };
        blocking_threads.set_value(co_await runtime.spawn_blocking(job));
    };
    runtime.spawn(task());
    ASSERT_TRUE(ready_in_time(future));
    EXPECT_EQ(future.get(), 1u);
    EXPECT_TRUE(eventually([&] { return runtime.blocking_thread_count() == 0; }));
    EXPECT_TRUE(eventually([&] { return live_thread_count() == before + 2; }));
}

}  // namespace
}  // namespace tolvane::testing
