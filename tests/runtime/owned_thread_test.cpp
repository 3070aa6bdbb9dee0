#include "runtime/owned_thread.hpp"

#include <gtest/gtest.h>

#include "support/threads.hpp"

namespace tolvane::runtime {
namespace {

TEST(OwnedThread, OnceJoinedTheSystemNoLongerListsIt) {
    // A plain join now and then returns while the kernel still lists the ended thread: repeat
    // to catch it.
    const std::size_t before = testing::live_thread_count();
    for (int i = 0; i < 300; ++i) {
        OwnedThread thread([] {});
        thread.join();
        ASSERT_EQ(testing::live_thread_count(), before) << "round " << i;
    }
}

}  // namespace
}  // namespace tolvane::runtime
