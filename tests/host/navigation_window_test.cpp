// A navigation that the web view never shows leaves the page it had, with its bridge.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "navigation_probe_plugin.hpp"
#include "support/child_process.hpp"
#include "window_program.hpp"

namespace tolvane::testing {
namespace {

TEST_F(WindowTest, ANavigationTheWebViewNeverShowsLeavesThePageItsBridge) {
    auto environment = window_environment(*display_, home_, proxy_);
    environment["TOLVANE_TEST_UNSHOWN_NAVIGATION"] = "1";
    ChildProcess program({TOLVANE_PROBE_PROGRAM}, environment);

    // A refused call would never be answered: its warning ends the wait at once.
    const auto outcome = program.wait_for_line(
        [](std::string_view line) {
            return probe_step("after-failed-load")(line) || line.contains(REFUSED_MESSAGE);
        },
        PAGE_LIMIT);
    ASSERT_TRUE(outcome) << program.output();
    const auto call = probe_record(*outcome);
    ASSERT_TRUE(call) << *outcome;
    EXPECT_EQ(call->at("ok"), true) << *call;

    std::vector<nlohmann::json> loads;
    std::vector<nlohmann::json> failures;
    for (const auto& line : program.lines()) {
        EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr(REFUSED_MESSAGE)));
        if (probe_step("loaded")(line))
            loads.push_back(*probe_record(line));
        if (probe_step("load-failed")(line))
            failures.push_back(*probe_record(line));
    }
    // The page stayed: it loaded once, and the load that left it failed without a page of its own.
    ASSERT_EQ(loads.size(), 1u) << program.output();
    EXPECT_EQ(loads[0].at("url"), "tolvane://localhost/index.html");
    ASSERT_EQ(failures.size(), 1u) << program.output();
    EXPECT_EQ(failures[0].at("uri"), UNSHOWN_ADDRESS) << failures[0];
}

}  // namespace
}  // namespace tolvane::testing
