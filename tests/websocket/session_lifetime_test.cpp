// How long a session may live: each bound governs its own phase only. A peer that takes its time
// within a bound, or a session that idles far beyond every bound, is never cut; a phase that
// outlasts its own bound is.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "websocket/sample_report.hpp"
#include "websocket/test_peer.hpp"
#include "websocket/ws_client.hpp"

namespace tolvane::websocket {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using testing::eventually;
using testing::LogCapture;
using testing::run_task;
using testing::TestPki;
using testing::WAIT_LIMIT;
using testing::WsPeer;

/// Short bounds, the close bound well below 80 % of the others, so that a close bound started
/// too early cuts every healthy case below.
constexpr WsTimeLimits LIMITS{.connect = 2s, .send = 3s, .close = 1s};
/// How far past its bound a phase that fires may end.
constexpr auto SLACK = 5s;
/// Larger than what loopback TCP buffers hold, so the send lasts as long as the peer does not read.
constexpr std::size_t LARGE_REPORT = 8 << 20;

enum class Outcome { AgentApplied, ConnectTimesOut, SendTimesOut, SendCutByFrame, PongTimesOut };

/// What the timed peer delays (ws_peer.py "timed"), and what must come of it.
struct LifetimeCase {
    const char* name;
    milliseconds upgrade{0};  ///< before the peer answers the upgrade
    milliseconds read{0};     ///< before the peer starts reading the report
    milliseconds agent{0};    ///< before the peer says an agent has joined
    Outcome outcome = Outcome::AgentApplied;
    std::size_t padding = 0;  ///< bytes added to the report
    /// A hostile end the peer sends while it reads nothing (ws_peer.py "frame"), and the line
    /// that must report it.
    const char* frame = nullptr;
    const char* end_line = nullptr;
    /// The peer pings and reads nothing more once it has the report (ws_peer.py "flood").
    bool flood = false;
    /// How many frames the agent's status message comes in, all in one write.
    int fragments = 1;
};

void PrintTo(const LifetimeCase& lifetime, std::ostream* out) {
    *out << lifetime.name;
}

std::string seconds_option(std::string_view name, milliseconds delay) {
    return fmt::format("{}={}", name, std::chrono::duration<double>(delay).count());
}

collectors::DiagnosticReport report_with(std::size_t padding) {
    auto report = testing::sample_report();
    if (padding > 0)
        report.services.failed_units.push_back(
            {.name = "padding", .logs = std::string(padding, 'x')});
    return report;
}

std::vector<std::string> peer_options(const LifetimeCase& lifetime) {
    std::vector<std::string> options{
        seconds_option("upgrade", lifetime.upgrade), seconds_option("read", lifetime.read),
        seconds_option("agent", lifetime.agent), seconds_option("hold", LIMITS.close)};
    if (lifetime.frame)
        options.push_back(fmt::format("frame={}", lifetime.frame));
    if (lifetime.flood)
        options.push_back("flood=1");
    options.push_back(fmt::format("fragments={}", lifetime.fragments));
    return options;
}

/// The seconds in a peer line "... after S s".
std::chrono::duration<double> seconds_in(const std::optional<std::string>& line) {
    const auto at = line ? line->rfind("after ") : std::string::npos;
    if (at == std::string::npos)
        return std::chrono::duration<double>(-1);
    return std::chrono::duration<double>(std::stod(line->substr(at + 6)));
}

class SessionLifetime : public ::testing::TestWithParam<LifetimeCase> {
  protected:
    /// The peer's next line, which must start with `prefix`.
    std::optional<std::string> expect_peer_line(WsPeer& peer, std::string_view prefix,
                                                milliseconds bound = WAIT_LIMIT) {
        const auto line = peer.next_line(bound);
        EXPECT_TRUE(line && line->starts_with(prefix)) << line.value_or("nothing");
        return line;
    }

    /// The session has ended, with `end_line` as the only report of its end.
    void expect_ended(std::string_view end_line) {
        EXPECT_TRUE(eventually([&] { return logs_.contains("ws: read loop ended"); }));
        EXPECT_FALSE(run_task(runtime_, client_.status()).connected);
        std::vector<std::string> ends;
        for (auto& message : logs_.messages()) {
            if (message.starts_with("ws: read error") || message.starts_with("ws: close received"))
                ends.push_back(std::move(message));
        }
        EXPECT_EQ(ends, std::vector<std::string>{std::string(end_line)});
    }

    /// The peer sends its frame while the report, which it never reads, is held up. Closing
    /// starts with the frame: the send ends within the close bound, not the send bound, and the
    /// session with the frame's own report. (The peer cannot see our end: our FIN queues behind
    /// the report it never reads.)
    void expect_cut_by_frame(WsPeer& peer, const LifetimeCase& lifetime) {
        const auto report = report_with(lifetime.padding);
        auto sending =
            asio::co_spawn(runtime_.executor(), client_.send_diagnostics(report), asio::use_future);
        expect_peer_line(peer, fmt::format("sent {} after ", lifetime.frame));
        const auto frame_sent = Clock::now();
        ASSERT_TRUE(testing::ready_in_time(sending));
        const auto cut_after = Clock::now() - frame_sent;
        EXPECT_EQ(sending.get(), std::unexpected(std::string("Send failed: connection closed "
                                                             "before the message was written")));
        EXPECT_GE(cut_after, LIMITS.close * 9 / 10);
        EXPECT_LT(cut_after, LIMITS.close + SLACK);
        expect_ended(lifetime.end_line);
    }

    LogCapture logs_{"trace"};
    TestPki pki_;
    testing::ScopedEnv trust_{"SSL_CERT_FILE", pki_.ca_file().string()};
    runtime::Runtime runtime_{4};
    WsClient client_{"ABC234", LIMITS};
};

TEST_P(SessionLifetime, EachBoundGovernsOnlyItsOwnPhase) {
    const auto& lifetime = GetParam();
    WsPeer peer("timed", pki_, peer_options(lifetime));

    const auto connect_started = Clock::now();
    const auto connected = run_task(runtime_, client_.connect(peer.base_url()));
    const auto connect_took = Clock::now() - connect_started;
    expect_peer_line(peer, "path /api/ws/client/ABC234");
    if (lifetime.outcome == Outcome::ConnectTimesOut) {
        EXPECT_EQ(connected,
                  std::unexpected(std::string("WebSocket connection failed: timed out after 2 s")));
        EXPECT_GE(connect_took, LIMITS.connect);
        EXPECT_LT(connect_took, LIMITS.connect + SLACK);
        expect_peer_line(peer, "closed after ");
        return;
    }
    ASSERT_TRUE(connected) << connected.error();
    // The peer's delay really held the upgrade.
    EXPECT_GE(connect_took, lifetime.upgrade);
    expect_peer_line(peer, "upgraded after ");

    if (lifetime.outcome == Outcome::SendCutByFrame) {
        expect_cut_by_frame(peer, lifetime);
        return;
    }
    const auto send_started = Clock::now();
    const auto sent = run_task(runtime_, client_.send_diagnostics(report_with(lifetime.padding)));
    const auto send_took = Clock::now() - send_started;
    if (lifetime.outcome == Outcome::SendTimesOut) {
        EXPECT_EQ(sent, std::unexpected(std::string("Send failed: timed out after 3 s")));
        EXPECT_GE(send_took, LIMITS.send);
        EXPECT_LT(send_took, LIMITS.send + SLACK);
        // The stalled connection is given up, and the read side ends with it. (The peer sees no
        // FIN: it queues behind the data the peer never reads.)
        EXPECT_TRUE(eventually([&] { return logs_.contains("ws: read loop ended"); }));
        EXPECT_FALSE(run_task(runtime_, client_.status()).connected);
        return;
    }
    ASSERT_TRUE(sent) << sent.error();
    // The send lasted about as long as the peer did not read.
    EXPECT_GE(send_took, lifetime.read * 3 / 4);
    expect_peer_line(peer, "received ");
    if (lifetime.outcome == Outcome::PongTimesOut) {
        // A sanitized client on a loaded machine takes a while to fill the buffers with pongs.
        const auto held_up = expect_peer_line(peer, "flood blocked after ", 6 * WAIT_LIMIT);
        // The pong the peer never takes ends the session at the send bound (counted from when
        // the peer saw the client's pongs held up).
        const auto closed = expect_peer_line(peer, "closed after ", WAIT_LIMIT + LIMITS.send);
        const auto cut_after = seconds_in(closed) - seconds_in(held_up);
        EXPECT_GE(cut_after, LIMITS.send * 3 / 4)
            << held_up.value_or("nothing") << ", " << closed.value_or("nothing");
        EXPECT_LT(cut_after, LIMITS.send + SLACK)
            << held_up.value_or("nothing") << ", " << closed.value_or("nothing");
        expect_ended("ws: read error: The socket was closed due to a timeout");
        return;
    }

    expect_peer_line(peer, "sent agent after ", WAIT_LIMIT + lifetime.agent);
    EXPECT_TRUE(eventually(
        [&] { return logs_.contains("ws: status update - agent_connected=Some(true)"); }));
    // Still open a close bound later, on both sides.
    expect_peer_line(peer, "open after ");
    const auto status = run_task(runtime_, client_.status());
    EXPECT_TRUE(status.connected);
    EXPECT_TRUE(status.agent_connected);
    for (const auto* ended : {"ws: read error", "ws: close received", "ws: read loop ended"})
        EXPECT_FALSE(logs_.contains(ended)) << ended;
}

constexpr auto longest_limit = std::max({LIMITS.connect, LIMITS.send, LIMITS.close});

INSTANTIATE_TEST_SUITE_P(
    Bounds, SessionLifetime,
    ::testing::Values(
        // The agent joins after the close bound and a margin, and after the connect bound.
        LifetimeCase{.name = "late_agent",
                     .agent = std::max(LIMITS.close + 1s, LIMITS.connect) + 500ms},
        // The upgrade is answered at 80 % of the connect bound (past the close bound): it
        // connects. Past the connect bound it fails, within the bound and a slack.
        LifetimeCase{.name = "slow_upgrade", .upgrade = LIMITS.connect * 4 / 5},
        LifetimeCase{.name = "upgrade_never", .upgrade = 60s, .outcome = Outcome::ConnectTimesOut},
        // A large report read from 80 % of the send bound on is sent. Never read, the send fails
        // within the send bound and a slack.
        LifetimeCase{.name = "slow_reader", .read = LIMITS.send * 4 / 5, .padding = LARGE_REPORT},
        LifetimeCase{.name = "reader_never",
                     .read = 60s,
                     .outcome = Outcome::SendTimesOut,
                     .padding = LARGE_REPORT},
        // Idle for three times every bound, then a status: applied.
        // (The close bound's own cases, a close frame or a protocol error and then a peer that
        // holds on, are the ConnectionEnd table of ws_client_test.cpp.)
        LifetimeCase{.name = "idle", .agent = 3 * longest_limit},
        // Reading through a message of many frames that came at once is no stalled read.
        LifetimeCase{.name = "fragmented_agent", .fragments = 16},
        // A close frame or a protocol error while the report is held up starts the close bound:
        // the send and the session end within it.
        LifetimeCase{
            .name = "close_while_sending",
            .read = 60s,
            .outcome = Outcome::SendCutByFrame,
            .padding = LARGE_REPORT,
            .frame = "close-hold",
            .end_line = R"(ws: close received: Some(CloseFrame { code: 1001, reason: "hold" }))"},
        LifetimeCase{.name = "bad_utf8_while_sending",
                     .read = 60s,
                     .outcome = Outcome::SendCutByFrame,
                     .padding = LARGE_REPORT,
                     .frame = "bad-utf8",
                     .end_line = "ws: read error: The WebSocket frame payload was not valid utf8"},
        // Pings while the peer reads nothing: a pong never taken ends the session at the send
        // bound. (Pongs pass through the same bound as the report's writes, which slow_reader
        // shows a peer may hold up for a while.)
        LifetimeCase{.name = "pong_reader_never", .outcome = Outcome::PongTimesOut, .flood = true}),
    [](const ::testing::TestParamInfo<LifetimeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tolvane::websocket
