// A restart starts the same program anew with the same arguments, in place of the process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.hpp"

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;

TEST(RestartTest, StartsTheProgramAgainWithItsArgumentsAndNoneOfItsDescriptors) {
    ChildProcess program({RESTART_PROBE, "one", "two words", ""}, {{"RESTART_PROBE_FD", ""}});

    ASSERT_TRUE(
        program.wait_for_line([](auto line) { return line.starts_with("descriptor"); }, 20s));
    EXPECT_EQ(program.wait_for_exit(20s), 0);
    const std::string started =
        std::string(R"(start [")") + RESTART_PROBE + R"(", "one", "two words", ""])";
    EXPECT_THAT(program.lines(), ::testing::ElementsAre(started, started, "descriptor closed"));
}

}  // namespace
}  // namespace tolvane::testing
