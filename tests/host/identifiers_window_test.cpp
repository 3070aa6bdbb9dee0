// The page's identifiers in the real window at the widths it is given: whole beside long texts,
// or broken only where their own separators allow, on every tab.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "collection_gate.hpp"
#include "support/child_process.hpp"
#include "window_program.hpp"
#include "x_client.hpp"

namespace tolvane::testing {
namespace {

/// Matches the probe's record of `step` at the window's `width` whose `key` is `value`.
auto probe_step_at(std::string step, int width, std::string key, std::string value) {
    return [=](std::string_view line) {
        const auto record = probe_record(line);
        return record && record->at("step") == step && record->value("width", 0) == width &&
               record->value(key, "") == value;
    };
}

/// One line per break of a broken identifier: where it is, and the text on either side.
std::string where_they_broke(const nlohmann::json& tokens) {
    std::string text;
    for (const auto& token : tokens) {
        for (const auto& at : token.at("breaks")) {
            text += fmt::format(
                "  {} ({}) {:?}: {:?} | {:?}{}\n", token.at("where").get<std::string>(),
                token.at("kind").get<std::string>(), token.at("text").get<std::string>(),
                at.at("before").get<std::string>(), at.at("after").get<std::string>(),
                at.at("allowed").get<bool>() ? "" : "  FORBIDDEN");
        }
    }
    return text;
}

/// One width per program, so that each run of the window stays well inside a test's time on a
/// busy machine.
class IdentifiersWindowTest : public WindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(IdentifiersWindowTest, StayWholeOrBreakAtTheirSeparatorsOnEveryTab) {
    const int width = GetParam();
    // The run's own report waits behind the gate, so the page shows only the probe's.
    CollectionGate gate;
    auto environment = sample_report_environment(*display_, home_, proxy_, gate);
    environment["TOLVANE_TEST_LINES_WIDTH"] = std::to_string(width);
    ChildProcess program({TOLVANE_PROBE_PROGRAM}, environment);
    const auto window = wait_for_window(*display_, "Tolvane Diagnostic", {1024, 768});
    ASSERT_TRUE(window) << program.output();
    XClient screen(*display_);
    screen.resize(window->id, width, 768);

    for (const std::string name : {"ordinary", "crowded"}) {
        const auto line =
            program.wait_for_line(probe_step_at("lines", width, "report", name), PAGE_LIMIT);
        ASSERT_TRUE(line) << program.output();
        const auto round = *probe_record(*line);
        const auto at = fmt::format("{} report at {} px", name, width);
        EXPECT_EQ(round.at("tabs").size(), 9u) << at;
        for (const auto& tab : round.at("tabs")) {
            const auto where = fmt::format("{}, {} tab", at, tab.at("tab").get<std::string>());
            std::cout << where << ": " << tab.at("checked") << " identifiers, "
                      << tab.at("broken").size() << " broken\n"
                      << where_they_broke(tab.at("broken"));
            EXPECT_GT(tab.at("checked").get<int>(), 0) << where;
            EXPECT_EQ(tab.at("forbidden").size(), 0u) << where << ":\n"
                                                      << where_they_broke(tab.at("forbidden"));
            EXPECT_LE(tab.at("overflow").get<double>(), 0) << where;
            if (tab.at("tab") == "Warnings") {
                EXPECT_EQ(tab.at("messageStarts").size(), 1u) << where << tab;
            }
        }
        // Identifiers of their usual length are whole, from the width that holds them.
        EXPECT_EQ(round.at("broken"), nlohmann::json::array()) << at;
        EXPECT_GE(round.at("checked").get<int>(), 30) << at;
        for (const auto& table : round.at("tables")) {
            EXPECT_LE(table.at("inside").get<double>(), table.at("visible").get<double>() + 1)
                << at << ": " << table.at("heads");
        }
    }
    for (const std::string name : {"ordinary", "crowded"}) {
        for (const std::string tab : {"System", "Hardware", "Network", "Video", "Services", "VPN",
                                      "Security", "Printing", "Warnings"}) {
            ASSERT_TRUE(program.wait_for_line(
                [&](std::string_view text) {
                    return probe_step_at("posed", width, "report", name)(text) &&
                           probe_record(text)->at("tab") == tab;
                },
                PAGE_LIMIT))
                << program.output();
            const auto shot = screen.settled_image(window->id);
            ASSERT_TRUE(shot);
            shot->save_png(std::filesystem::path(TOLVANE_TEST_OUTPUT) / "window" /
                           fmt::format("{}-{}-{}.png", name, tab, width));
            screen.press("F8");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, IdentifiersWindowTest, ::testing::Values(800, 1024, 1280),
                         [](const auto& width) { return std::to_string(width.param) + "px"; });

}  // namespace
}  // namespace tolvane::testing
