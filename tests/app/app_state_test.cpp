/*
 * Pins the exact JSON text of the run-state records and of what emit_status and
 * emit_diagnostic_error send. Whole strings are compared, so a change in key order or spacing
 * fails even where the parsed JSON would be equal. The fixture's handle records each event
 * together with the state read during the emit, which lets a test compare what the page was told
 * with what was stored at that moment.
 */
#include "app/app_state.hpp"

#include <gtest/gtest.h>

#include "app/commands.hpp"
#include "recording_handle.hpp"

namespace tolvane::app {
namespace {

using testing::AppTest;
using testing::run_task;

TEST(RunStateJson, WritesEachRecordWithItsKeysInOrder) {
    EXPECT_EQ(serialize_status_payload({"collecting", "Collecting diagnostics..."}),
              R"({"phase":"collecting","message":"Collecting diagnostics..."})");
    EXPECT_EQ(serialize_session_payload({"ABC234", true}), R"({"code":"ABC234","connected":true})");
    EXPECT_EQ(serialize_connection_status(
                  {.connected = false, .code = "ABC234", .agent_connected = true}),
              R"({"connected":false,"code":"ABC234","agent_connected":true})");
    EXPECT_EQ(serialize_error_payload({"say \"hi\"\nback\\slash"}),
              R"({"message":"say \"hi\"\nback\\slash"})");
}

TEST_F(AppTest, CurrentStateBeforeAnythingIsTheInitialState) {
    EXPECT_EQ(current_state(),
              R"({"report":null,"status":{"phase":"starting","message":"Starting..."},)"
              R"("session":null,"connection_status":null,"error":null})");
}

TEST_F(AppTest, EmitStatusStoresThePhaseBeforeTellingThePage) {
    run_task(runtime_, emit_status(*app_, "sending", "Sending diagnostics..."));
    const auto events = app_->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "diagnostic-status");
    EXPECT_EQ(events[0].payload, R"({"phase":"sending","message":"Sending diagnostics..."})");
    const auto expected_state =
        R"({"report":null,"status":{"phase":"sending","message":"Sending diagnostics..."},)"
        R"("session":null,"connection_status":null,"error":null})";
    // The snapshot was taken inside emit, so a phase stored only after the event would still show
    // "starting" here. The later read alone could not tell the two orders apart.
    EXPECT_EQ(events[0].state, expected_state);
    EXPECT_EQ(current_state(), expected_state);
}

TEST_F(AppTest, EmitDiagnosticErrorSendsTheMessageEscapedAndLeavesTheStateAlone) {
    emit_diagnostic_error(*app_, "Connection failed: \"quoted\"\nnext line");
    const auto events = app_->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "diagnostic-error");
    EXPECT_EQ(events[0].payload, R"({"message":"Connection failed: \"quoted\"\nnext line"})");
    // The message travels in the event only; the stored error stays null unless the caller writes
    // it itself.
    EXPECT_NE(current_state().find(R"("error":null)"), std::string::npos);
}

}  // namespace
}  // namespace tolvane::app
