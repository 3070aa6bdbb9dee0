// The page's tables in the window's own web view holding a report of long unbroken texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "collection_gate.hpp"
#include "support/child_process.hpp"
#include "window_program.hpp"

namespace tolvane::testing {
namespace {

TEST_F(WindowTest, TablesHoldALongReportInTheWindowsOwnWebView) {
    // The run's own report waits behind the gate, so the page shows only the long one.
    CollectionGate gate;
    ChildProcess program({TOLVANE_PROBE_PROGRAM},
                         sample_report_environment(*display_, home_, proxy_, gate));

    const auto line = program.wait_for_line(probe_step("layout"), PAGE_LIMIT);
    ASSERT_TRUE(line) << program.output();
    const auto layout = *probe_record(*line);
    const auto& tables = layout.at("tables");
    EXPECT_EQ(tables.size(), 4u);
    for (const auto& [tab, boxes] : tables.items()) {
        EXPECT_FALSE(boxes.empty()) << tab;
        for (const auto& box : boxes)
            EXPECT_LE(box.at("inside").get<double>(), box.at("visible").get<double>() + 1)
                << tab << box;
    }
    const auto& rows = layout.at("serviceRows");
    EXPECT_EQ(rows.size(), 12u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.at("height"), 28) << row;
        for (const auto& cell : row.at("cells"))
            EXPECT_EQ(cell, nlohmann::json({{"cut", true}, {"whole", true}})) << row;
    }
    EXPECT_EQ(layout.at("mono"),
              "ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, monospace");
    EXPECT_NEAR(layout.at("sortHead").at("fromHeadsEdge").get<double>(), 8, 0.5)
        << layout.at("sortHead");
    EXPECT_GE(layout.at("sortHead").at("inside").get<double>(), 2) << layout.at("sortHead");
}

}  // namespace
}  // namespace tolvane::testing
