// The real program worked from the keyboard: where Tab and Shift+Tab take the focus on a tab.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "collection_gate.hpp"
#include "support/child_process.hpp"
#include "window_program.hpp"
#include "x_client.hpp"

namespace tolvane::testing {
namespace {

/// The real program with the focus probe on one tab of a sample report, worked from the keyboard.
class KeyboardTest : public WindowTest {
  protected:
    /// Starts the program on `tab` and waits for its page to be ready for keys.
    void start(const std::string& tab) {
        auto environment = sample_report_environment(*display_, home_, proxy_, gate_);
        environment["TOLVANE_TEST_FOCUS_TAB"] = tab;
        program_.emplace(std::vector<std::string>{TOLVANE_PROBE_PROGRAM}, environment);
        keys_.emplace(*display_);
        ASSERT_TRUE(program_->wait_for_line(probe_step("ready"), PAGE_LIMIT)) << program_->output();
    }

    /// Presses the key and returns where the focus lands: the first element focused after the
    /// press, or nothing when no element has the focus within a while.
    std::optional<std::string> press(const std::string& key, bool shift = false) {
        keys_->press(key, shift);
        for (;;) {
            const auto line = program_->wait_for_line(
                [this](std::string_view text) {
                    const auto record = probe_record(text);
                    return record && record->at("step") == "focus" &&
                           record->at("count") == moves_ + 1;
                },
                std::chrono::seconds(5));
            if (!line)
                return std::nullopt;
            ++moves_;
            const auto at = probe_record(*line)->at("at");
            if (!at.is_null())
                return at.get<std::string>();
        }
    }

    /// Presses Tab from nothing focused until the focus comes back to the first stop; the stops
    /// in order, the last one being where Tab led back to the first. Fails the test when the focus
    /// is lost on the way.
    std::vector<std::string> tab_round() {
        std::vector<std::string> stops;
        for (int presses = 0; presses < 60; ++presses) {
            const auto at = press("Tab");
            EXPECT_TRUE(at) << "the focus was lost after " << ::testing::PrintToString(stops)
                            << "\n"
                            << program_->output();
            if (!at || (!stops.empty() && *at == stops.front()))
                return stops;
            stops.push_back(*at);
        }
        ADD_FAILURE() << "Tab never came back to the first stop";
        return stops;
    }

    CollectionGate gate_;
    std::optional<ChildProcess> program_;
    std::optional<XClient> keys_;
    int moves_ = 0;
};

TEST_F(KeyboardTest, TabPastTheLastControlOfTheSystemTabComesBackToTheFirst) {
    start("System");
    if (HasFatalFailure())
        return;
    const auto stops = tab_round();
    ASSERT_GE(stops.size(), 3u);
    EXPECT_EQ(stops.back(), "button:1d 2h 3m");
    // Shift+Tab from the first control goes to the last, and on back from there.
    EXPECT_EQ(press("Tab", true), stops.back());
    EXPECT_EQ(press("Tab", true), stops[stops.size() - 2]);
    EXPECT_EQ(press("Tab"), stops.back());
    EXPECT_EQ(press("Tab"), stops.front());
}

TEST_F(KeyboardTest, TabPastTheServicesTablesLastHeaderComesBackToTheFirstControl) {
    start("Services");
    if (HasFatalFailure())
        return;
    const auto stops = tab_round();
    ASSERT_GE(stops.size(), 3u);
    EXPECT_EQ(stops.back(), "button:Description");
    EXPECT_EQ(press("Tab", true), stops.back()) << program_->output();
}

}  // namespace
}  // namespace tolvane::testing
