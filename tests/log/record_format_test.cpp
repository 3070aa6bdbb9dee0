// The layout of one record, with and without colour.
#include "log/record_format.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "support/log_capture.hpp"

namespace tolvane::log {
namespace {

using namespace std::chrono;
using ::testing::SizeIs;

// The extra 999 µs show that milliseconds are cut off and not rounded: 89.999 ms must appear as
// "089", not "090".
const system_clock::time_point TIME = sys_days{2026y / 3 / 4} + 5h + 6min + 7s + 89ms + 999us;

struct LayoutCase {
    std::string name;
    Level level;
    std::string target;
    std::string message;
    std::string expected;
};

class RecordLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RecordLayoutTest, WithoutColour) {
    const LayoutCase& test_case = GetParam();
    EXPECT_EQ(format_record(test_case.level, test_case.target, test_case.message, false, TIME),
              test_case.expected);
}

// The level is padded to five characters and followed by a blank and the target. Without a target
// that blank goes too, so "INFO " stands directly before the bracket. Each line break in the
// message is followed by four blanks, so "line\n" ends in a line holding only the indent.
const LayoutCase LAYOUT_CASES[] = {
    {"Error", Level::Error, "tolvane_diagnostic", "boom",
     "[2026-03-04T05:06:07.089Z ERROR tolvane_diagnostic] boom\n"},
    {"Warn", Level::Warn, "t", "m", "[2026-03-04T05:06:07.089Z WARN  t] m\n"},
    {"Info", Level::Info, "tolvane_diagnostic", "Starting",
     "[2026-03-04T05:06:07.089Z INFO  tolvane_diagnostic] Starting\n"},
    {"Debug", Level::Debug, "t", "m", "[2026-03-04T05:06:07.089Z DEBUG t] m\n"},
    {"Trace", Level::Trace, "t", "m", "[2026-03-04T05:06:07.089Z TRACE t] m\n"},
    {"EmptyTargetLeftOutWithItsBlank", Level::Info, "", "m",
     "[2026-03-04T05:06:07.089Z INFO ] m\n"},
    {"EmptyMessage", Level::Info, "t", "", "[2026-03-04T05:06:07.089Z INFO  t] \n"},
    {"ContinuationLinesIndented", Level::Warn, "t", "first\nsecond\nthird",
     "[2026-03-04T05:06:07.089Z WARN  t] first\n    second\n    third\n"},
    {"TrailingLineBreak", Level::Info, "t", "line\n",
     "[2026-03-04T05:06:07.089Z INFO  t] line\n    \n"},
};

INSTANTIATE_TEST_SUITE_P(Layouts, RecordLayoutTest, ::testing::ValuesIn(LAYOUT_CASES),
                         [](const auto& info) { return info.param.name; });

// Each field but the year has a value that needs a leading zero, down to 6 ms as "006". A time
// point with no time of day must still print all its zeros.
TEST(RecordLayoutTest, TimestampFieldsAreZeroPadded) {
    EXPECT_EQ(format_timestamp(sys_days{1999y / 1 / 2} + 3h + 4min + 5s + 6ms),
              "1999-01-02T03:04:05.006Z");
    EXPECT_EQ(format_timestamp(sys_days{2026y / 12 / 31} + 23h + 59min + 59s + 999ms),
              "2026-12-31T23:59:59.999Z");
    EXPECT_EQ(format_timestamp(sys_days{2030y / 10 / 20}), "2030-10-20T00:00:00.000Z");
}

// `coloured_level` holds the opening escape sequences and the padded level but not the reset,
// which the test appends.
struct ColourCase {
    Level level;
    std::string coloured_level;
};

class RecordColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(RecordColourTest, BracketsAndLevelColouredEachFollowedByReset) {
    const ColourCase& test_case = GetParam();
    // The padding lies inside the coloured span, as in "WARN " before the reset, while the
    // timestamp, target, message and indent stay uncoloured.
    EXPECT_EQ(format_record(test_case.level, "tolvane_diagnostic", "a\nb", true, TIME),
              "\x1b[90m[\x1b[0m2026-03-04T05:06:07.089Z " + test_case.coloured_level +
                  "\x1b[0m tolvane_diagnostic\x1b[90m]\x1b[0m a\n    b\n");
}

// Error alone has two sequences, bold and then red; one reset ends both.
INSTANTIATE_TEST_SUITE_P(Levels, RecordColourTest,
                         ::testing::Values(ColourCase{Level::Error, "\x1b[1m\x1b[31mERROR"},
                                           ColourCase{Level::Warn, "\x1b[33mWARN "},
                                           ColourCase{Level::Info, "\x1b[32mINFO "},
                                           ColourCase{Level::Debug, "\x1b[34mDEBUG"},
                                           ColourCase{Level::Trace, "\x1b[36mTRACE"}));

TEST(RecordLayoutTest, LoggedRecordCarriesTheCurrentUtcTime) {
    const testing::LogCapture capture;
    // Taken through the same function as the record's own time, so both bounds are cut to
    // milliseconds alike and may equal it.
    const std::string before = format_timestamp(system_clock::now());
    info("tolvane_diagnostic", "Starting Tolvane Diagnostic, args: {}", "[]");
    const std::string after = format_timestamp(system_clock::now());

    const auto records = capture.records();
    ASSERT_THAT(records, SizeIs(1));
    // The two raw strings join into one pattern, whose only group is the timestamp.
    const std::regex layout(
        R"(\[(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z) INFO  tolvane_diagnostic\] )"
        R"(Starting Tolvane Diagnostic, args: \[\])");
    std::smatch match;
    // Must stop the test on a mismatch, since the group read below is filled only by a match.
    ASSERT_TRUE(std::regex_match(records[0], match, layout)) << records[0];
    // Comparing as text gives the order in time because the fields have fixed widths and run from
    // year down to millisecond. A clock set back during the test would break this.
    EXPECT_LE(before, match.str(1));
    EXPECT_LE(match.str(1), after);
}

}  // namespace
}  // namespace tolvane::log
