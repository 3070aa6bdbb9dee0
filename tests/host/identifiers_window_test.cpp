// The page's identifiers in the real window at the widths it is given: whole beside long texts.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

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

TEST_F(WindowTest, IdentifiersStayWholeBesideLongTextsAt1024And800Pixels) {
    // The run's own report waits behind the gate, so the page shows only the probe's.
    CollectionGate gate;
    ChildProcess program({TOLVANE_PROBE_PROGRAM},
                         sample_report_environment(*display_, home_, proxy_, gate));
    const auto window = wait_for_window(*display_, "Tolvane Diagnostic", {1024, 768});
    ASSERT_TRUE(window) << program.output();
    XClient screen(*display_);

    for (const int width : {1024, 800}) {
        screen.resize(window->id, width, 768);
        for (const std::string name : {"ordinary", "crowded"}) {
            const auto line =
                program.wait_for_line(probe_step_at("lines", width, "report", name), PAGE_LIMIT);
            ASSERT_TRUE(line) << program.output();
            const auto round = *probe_record(*line);
            EXPECT_EQ(round.at("broken"), nlohmann::json::array()) << name << " at " << width;
            EXPECT_GE(round.at("checked").get<int>(), 30) << name << " at " << width;
            for (const auto& table : round.at("tables")) {
                EXPECT_LE(table.at("inside").get<double>(), table.at("visible").get<double>() + 1)
                    << name << " at " << width << ": " << table.at("heads");
                for (const auto& value : table.at("values")) {
                    if (value.at("length") > 300) {
                        EXPECT_GT(value.at("lines"), 1) << value;
                    }
                }
            }
        }
        for (const std::string tab : {"Hardware", "Network"}) {
            ASSERT_TRUE(
                program.wait_for_line(probe_step_at("posed", width, "tab", tab), PAGE_LIMIT))
                << program.output();
            const auto shot = screen.settled_image(window->id);
            ASSERT_TRUE(shot);
            shot->save_png(std::filesystem::path(TOLVANE_TEST_OUTPUT) / "window" /
                           fmt::format("crowded-{}-{}.png", tab, width));
            screen.press("F8");
        }
    }
}

}  // namespace
}  // namespace tolvane::testing
