// The capture other tests read log lines through gives back what was logged.
#include "support/log_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "log/log.hpp"

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

TEST(LogCaptureTest, GivesBackRecordsAndTheirMessagesAsLogged) {
    const LogCapture capture("debug");
    log::info("tolvane_diagnostic", "one line");
    // The last line brings four blanks of its own. The record adds four more, making eight, and
    // `messages()` must take away just the added four.
    log::warn("tolvane_diagnostic_lib", "first\nsecond\n    already indented");
    log::trace("tolvane_diagnostic", "filtered out");

    const auto records = capture.records();
    // Stops here on a wrong count, as both elements are read below.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_THAT(records[0], MatchesRegex(R"(\[.*Z INFO  tolvane_diagnostic\] one line)"));
    EXPECT_THAT(records[1], MatchesRegex(R"(\[.*Z WARN  tolvane_diagnostic_lib\] first)"
                                         "\n    second\n        already indented"));
    EXPECT_THAT(capture.messages(), ElementsAre("one line", "first\nsecond\n    already indented"));
    EXPECT_TRUE(capture.contains("second"));
    EXPECT_FALSE(capture.contains("filtered"));
}

TEST(LogCaptureTest, LeavesASilentLoggerBehind) {
    { const LogCapture capture; }
    // The capture above was built and destroyed within its own braces, so Off is what its
    // destructor left. The next capture shows that a logger can be installed again afterwards.
    EXPECT_EQ(log::max_level(), log::Level::Off);
    const LogCapture later("trace");
    EXPECT_EQ(log::max_level(), log::Level::Trace);
}

}  // namespace
}  // namespace tolvane::testing
