/*
 * Drives orchestrate_with from start to finish and checks its events, the state stored at each of
 * them and the log lines against one another. One run fails while collecting, one is turned away
 * in the TLS handshake, and one connects and sends its report. The collectors come from a table
 * with a fixed system section, and the server is a local WsPeer whose certificate authority is
 * made known, or kept unknown, through environment variables set before the run. Connection-status
 * events follow a timer and are therefore filtered out where the order of events is compared.
 */
#include "app/orchestrate.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/app_state.hpp"
#include "app/session_code.hpp"
#include "recording_handle.hpp"
#include "support/scoped_env.hpp"
#include "websocket/log_records.hpp"
#include "websocket/test_peer.hpp"

namespace tolvane::app {
namespace {

using namespace std::chrono_literals;
using testing::AppTest;
using testing::RecordedEvent;
using testing::run_task;
using testing::ScopedEnv;
using testing::TestPki;
using testing::WsPeer;
using Json = nlohmann::json;

// Serves both as the interval given to the run and as the least gap expected between two
// connection-status events, so the two cannot drift apart.
constexpr auto STATUS_INTERVAL = 200ms;

// Replaces the system collector with constant values, which lets a test compare the beginning of
// the report's text; the other sections stay as SectionTable sets them up.
collectors::SectionTable fake_sections() {
    collectors::SectionTable sections;
    sections.system = [] {
        return collectors::SystemInfo{.hostname = "fixture-host",
                                      .os_name = "macOS",
                                      .os_version = "14.5",
                                      .os_id = "macos",
                                      .kernel = "23.5.0",
                                      .architecture = "arm64",
                                      .uptime_secs = 42};
    };
    return sections;
}

std::string status_payload(std::string_view phase, std::string_view message) {
    return serialize_status_payload({std::string(phase), std::string(message)});
}

/// Names and payloads of the events, leaving out the connection-status ones.
std::vector<std::pair<std::string, std::string>> run_events(
    const std::vector<RecordedEvent>& events) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& event : events) {
        // How many of these events have arrived depends on timing; without them the sequence can
        // be compared exactly.
        if (event.name != EVENT_CONNECTION_STATUS)
            found.emplace_back(event.name, event.payload);
    }
    return found;
}

// Returns the first match, as a reference into the given vector, so the vector must outlive the
// result. The default empty payload_part is found at position 0 of any payload and thus matches on
// the name alone. A missing event throws, which fails the test instead of handing back something
// unusable.
const RecordedEvent& find_event(const std::vector<RecordedEvent>& events, std::string_view name,
                                std::string_view payload_part = "") {
    for (const auto& event : events) {
        if (event.name == name && event.payload.find(payload_part) != std::string::npos) {
            return event;
        }
    }
    throw std::runtime_error(fmt::format("no event {} with {}", name, payload_part));
}

// value() throws for an event without a snapshot, as connection-status events are.
Json state_at(const RecordedEvent& event) {
    return Json::parse(event.state.value());
}

// Adds to AppTest a way to run the whole sequence against a chosen server, and the log checks the
// runs share.
class OrchestrateTest : public AppTest {
  protected:
    void run(std::string base_url, collectors::SectionTable sections = fake_sections()) {
        RunSettings settings{std::move(base_url), STATUS_INTERVAL, std::move(sections)};
        // Returns once orchestrate_with has finished. After a successful connection the status
        // events go on beyond that point, so a test must use wait_for to see the later ones.
        run_task(runtime_, orchestrate_with(app_, std::move(settings)));
    }

    /// Each line is written at its level with the run's target.
    void expect_records(const std::vector<std::pair<std::string_view, std::string>>& lines) {
        // Many messages are given only up to the part that varies, for example "orchestrate:
        // code=".
        for (const auto& [level, message] : lines) {
            EXPECT_TRUE(testing::has_record(logs_, level, "tolvane_diagnostic_lib", message))
                << level << " " << message;
        }
    }

    void expect_run_started() {
        // The expected value is worked out from the effective user id, so the check holds for root
        // and for an ordinary user alike.
        expect_records({{"INFO", fmt::format("orchestrate: elevated={}", ::geteuid() == 0)}});
    }

    TestPki pki_;
};

TEST_F(OrchestrateTest, AFailedCollectionEndsTheRunWithAnError) {
    auto sections = fake_sections();
    // The throwing collector ends the run before any connection, so the address passed below is
    // only there to fill the parameter.
    sections.system = []() -> collectors::SystemInfo { throw std::runtime_error("no kernel"); };
    run("wss://localhost:1", std::move(sections));

    const auto events = app_->events();
    // Exactly three events: after the error there is neither a "connecting" nor an "offline"
    // status.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].payload, status_payload("elevation", "Checking privileges..."));
    EXPECT_EQ(events[1].payload, status_payload("collecting", "Collecting diagnostics..."));
    EXPECT_EQ(events[2].name, "diagnostic-error");
    const auto message = Json::parse(events[2].payload).at("message").get<std::string>();
    EXPECT_TRUE(message.starts_with("Collection task failed: ")) << message;
    EXPECT_NE(message.find("system collector thread panicked"), std::string::npos) << message;

    expect_run_started();
    expect_records({{"ERROR", "orchestrate: task panic: "}});
    EXPECT_FALSE(logs_.contains("orchestrate: code="));
    // Doubled braces are fmt's escape for a single one. The phase stays at "collecting", where the
    // run stopped, and the error is stored as the same text that was sent, dumped as a JSON
    // string.
    EXPECT_EQ(current_state(),
              fmt::format(R"({{"report":null,"status":{},"session":null,)"
                          R"("connection_status":null,"error":{}}})",
                          status_payload("collecting", "Collecting diagnostics..."),
                          Json(message).dump()));
}

TEST_F(OrchestrateTest, AServerWeCannotVerifyLeavesTheRunOffline) {
    WsPeer peer("tls", pki_);
    // The peer's certificate comes from the test's own authority. With neither variable pointing
    // at it, verification has to fail; both must be set up before run, since the handshake happens
    // inside it.
    ScopedEnv system_store_only("SSL_CERT_FILE", std::nullopt);
    ScopedEnv no_extra_dir("SSL_CERT_DIR", std::nullopt);
    run(peer.base_url());

    const auto events = app_->events();
    // Counted before filtering, and six events are listed below, so an offline run sends no
    // connection status at all. The count must also hold before events[2] and events[4] are read.
    ASSERT_EQ(events.size(), 6u);
    const auto& report = events[2];
    const auto& error = events[4];
    // The report and error entries are compared with their own payloads, so here they check only
    // name and position; their content is checked further down.
    EXPECT_EQ(
        run_events(events),
        (std::vector<std::pair<std::string, std::string>>{
            {"diagnostic-status", status_payload("elevation", "Checking privileges...")},
            {"diagnostic-status", status_payload("collecting", "Collecting diagnostics...")},
            {"diagnostic-report", report.payload},
            {"diagnostic-status", status_payload("connecting", "Connecting to support server...")},
            {"diagnostic-error", error.payload},
            {"diagnostic-status",
             status_payload("offline", "Offline -- diagnostics collected locally")}}));
    EXPECT_TRUE(report.payload.starts_with(R"({"system":{"hostname":"fixture-host",)"));
    const auto message = Json::parse(error.payload).at("message").get<std::string>();
    EXPECT_TRUE(
        message.starts_with("Connection failed: WebSocket connection failed: TLS "
                            "handshake failed: certificate verify failed"))
        << message;
    EXPECT_TRUE(message.ends_with(". Diagnostics collected locally.")) << message;

    // The report is stored before it is announced; the error before the phase turns offline.
    EXPECT_EQ(state_at(report)["report"], Json::parse(report.payload));
    EXPECT_EQ(state_at(report)["status"]["phase"], "collecting");
    EXPECT_EQ(state_at(error)["error"], message);
    EXPECT_EQ(state_at(error)["status"]["phase"], "connecting");

    const auto final_state = Json::parse(current_state());
    EXPECT_EQ(final_state["report"], Json::parse(report.payload));
    EXPECT_EQ(final_state["status"]["phase"], "offline");
    // A session code has been logged by now, but neither a session nor a connection status is
    // stored when the connection fails.
    EXPECT_TRUE(final_state["session"].is_null());
    EXPECT_TRUE(final_state["connection_status"].is_null());
    EXPECT_EQ(final_state["error"], message);

    expect_run_started();
    expect_records(
        {{"INFO", "orchestrate: collection done, privileged="},
         {"INFO", "orchestrate: code="},
         {"WARN", "orchestrate: connection failed: WebSocket connection failed: TLS handshake"}});
    EXPECT_TRUE(logs_.contains(fmt::format(", connecting to {}", peer.base_url())));
    EXPECT_EQ(peer.next_line(100ms), std::nullopt);  // the peer never got a message
}

TEST_F(OrchestrateTest, AConnectedRunSendsTheReportAndReportsTheConnectionUntilItCloses) {
    WsPeer peer("tls", pki_);
    // Makes the test's own authority trusted, so the same kind of peer passes verification here.
    ScopedEnv trust("SSL_CERT_FILE", pki_.ca_file().string());
    run(peer.base_url());

    const auto events = app_->events();
    // At least seven, because the status timer may already have fired by the time the events are
    // read. Those events come only after "ready", the seventh, so indexes 2 and 4 stay valid.
    ASSERT_GE(events.size(), 7u);
    const auto& report = events[2];
    const auto& session = events[4];
    EXPECT_EQ(
        run_events(events),
        (std::vector<std::pair<std::string, std::string>>{
            {"diagnostic-status", status_payload("elevation", "Checking privileges...")},
            {"diagnostic-status", status_payload("collecting", "Collecting diagnostics...")},
            {"diagnostic-report", report.payload},
            {"diagnostic-status", status_payload("connecting", "Connecting to support server...")},
            {"diagnostic-session", session.payload},
            {"diagnostic-status", status_payload("sending", "Sending diagnostics...")},
            {"diagnostic-status", status_payload("ready", "Ready")}}));
    // The code differs from run to run, so it is read from the event and then looked for in the
    // session payload, the request path, the status events and the log.
    const auto code = Json::parse(session.payload).at("code").get<std::string>();
    EXPECT_EQ(session.payload, serialize_session_payload({code, true}));
    ASSERT_EQ(code.size(), SESSION_CODE_LENGTH);
    EXPECT_EQ(code.find_first_not_of(SESSION_CODE_ALPHABET), std::string::npos) << code;

    // Between the report and the session the state has the report and no session yet.
    EXPECT_EQ(state_at(report)["report"], Json::parse(report.payload));
    EXPECT_TRUE(state_at(report)["session"].is_null());
    EXPECT_EQ(state_at(session)["session"], Json::parse(session.payload));
    EXPECT_EQ(state_at(session)["status"]["phase"], "connecting");
    // The connection status is already stored when the session is announced, although its first
    // event comes an interval after "ready".
    EXPECT_TRUE(state_at(session)["connection_status"]["connected"]);

    // The peer's lines are read in the order it writes them: the path with this session's code,
    // the message it received, then the result of its check.
    EXPECT_EQ(peer.next_line(), "path /api/ws/client/" + code);
    EXPECT_TRUE(peer.next_line()->starts_with("received "));
    EXPECT_EQ(peer.next_line(), "check ok");
    peer.send_line("agent");

    const auto connection_status = [&](bool connected, bool agent) {
        return serialize_connection_status(
            {.connected = connected, .code = code, .agent_connected = agent});
    };
    // Builds a condition for wait_for. The payload is copied into it, so it does not depend on the
    // argument's lifetime. It searches all events so far, so a status that arrived before the wait
    // began is found as well.
    const auto has_status = [&](const std::string& payload) {
        return [&, payload](const std::vector<RecordedEvent>& so_far) {
            return std::any_of(so_far.begin(), so_far.end(), [&](const RecordedEvent& event) {
                return event.name == EVENT_CONNECTION_STATUS && event.payload == payload;
            });
        };
    };
    // The agent must be seen before the peer is told to close; otherwise the connection could end
    // before a status with both flags true was sent.
    ASSERT_TRUE(app_->wait_for(has_status(connection_status(true, true))));
    peer.send_line("close");
    // After the close only connected turns false; agent_connected keeps its last value.
    ASSERT_TRUE(app_->wait_for(has_status(connection_status(false, true))));

    // The status comes every interval, starting one interval after "ready".
    const auto all = app_->events();
    auto previous = find_event(all, "diagnostic-status", R"("ready")").at;
    for (const auto& event : all) {
        if (event.name != EVENT_CONNECTION_STATUS)
            continue;
        // A gap of 195 ms still passes, because a late event followed by a punctual one shortens
        // the time between them. There is no upper limit, since a busy machine may delay an event.
        EXPECT_GE(event.at - previous, STATUS_INTERVAL - 5ms);
        previous = event.at;
    }

    // The stored session keeps its flag; only the connection status shows the close.
    const auto final_state = Json::parse(current_state());
    EXPECT_EQ(final_state["session"], Json::parse(serialize_session_payload({code, true})));
    EXPECT_EQ(final_state["connection_status"], Json::parse(connection_status(false, true)));
    EXPECT_EQ(final_state["status"]["phase"], "ready");
    EXPECT_TRUE(final_state["error"].is_null());
    EXPECT_EQ(final_state["report"], Json::parse(report.payload));

    expect_run_started();
    expect_records(
        {{"INFO", fmt::format("orchestrate: code={}, connecting to {}", code, peer.base_url())},
         {"INFO", "orchestrate: connected"}});
    EXPECT_FALSE(logs_.contains("orchestrate: send failed"));
}

}  // namespace
}  // namespace tolvane::app
