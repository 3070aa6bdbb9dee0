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

/// Short bounds, the close bound well below the others, so that a close bound started too early
/// cuts every healthy case below. A small send buffer (the peer's receive buffer is small too)
/// makes a peer that stops reading hold the client's writes up at once, however busy the machine.
constexpr WsTimeLimits LIMITS{.connect = 2s, .send = 3s, .close = 1s, .send_buffer = 4 << 10};
/// Where closing starts while a send is held up: a send bound far past the close bound and its
/// slack, so that only the close bound can end these cases in time.
constexpr WsTimeLimits CLOSING_LIMITS{
    .connect = 2s, .send = 20s, .close = 1s, .send_buffer = LIMITS.send_buffer};
/// A peer that takes a little of a held-up send now and then, just within the close bound: a
/// close bound far above the slack, so that one restarted by those writes would show.
constexpr WsTimeLimits TRICKLE_LIMITS{
    .connect = 2s, .send = 20s, .close = 8s, .send_buffer = LIMITS.send_buffer};
/// Room for a TLS handshake on a busy machine before a slow upgrade.
constexpr WsTimeLimits SLOW_UPGRADE_LIMITS{
    .connect = 5s, .send = 3s, .close = 1s, .send_buffer = LIMITS.send_buffer};
/// How far past its bound a phase that fires may end.
constexpr auto SLACK = 5s;
/// Far larger than what the socket buffers hold, so the send lasts as long as the peer does not
/// read.
constexpr std::size_t LARGE_REPORT = 2 << 20;
/// A report that a peer reading at SLOW_RATE takes twice the send bound to read.
constexpr std::size_t SLOW_REPORT = 6 << 20;
constexpr std::size_t SLOW_RATE = 1 << 20;

enum class Outcome {
    AgentApplied,
    ConnectTimesOut,
    SendTimesOut,
    SendCutByFrame,
    PongTimesOut,
    ReaderStops
};

/// What the timed peer delays (ws_peer.py "timed"), and what must come of it.
struct LifetimeCase {
    const char* name;
    WsTimeLimits limits = LIMITS;
    milliseconds upgrade{0};  ///< before the peer answers the upgrade
    milliseconds read{0};     ///< before the peer starts reading the report
    milliseconds agent{0};    ///< before the peer says an agent has joined
    Outcome outcome = Outcome::AgentApplied;
    std::size_t padding = 0;  ///< bytes added to the report
    /// The bytes a second at which the peer reads the report (ws_peer.py "rate"); 0 for at once.
    std::size_t rate = 0;
    /// A hostile end the peer sends while it reads nothing (ws_peer.py "frame"), and the line
    /// that must report it.
    const char* frame = nullptr;
    const char* end_line = nullptr;
    /// How often the peer reads what has arrived once it has sent its frame (ws_peer.py
    /// "trickle").
    milliseconds trickle{0};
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
        seconds_option("agent", lifetime.agent), seconds_option("hold", lifetime.limits.close)};
    if (lifetime.rate > 0)
        options.push_back(fmt::format("rate={}", lifetime.rate));
    if (lifetime.frame)
        options.push_back(fmt::format("frame={}", lifetime.frame));
    if (lifetime.trickle > 0ms)
        options.push_back(seconds_option("trickle", lifetime.trickle));
    if (lifetime.flood)
        options.push_back("flood=1");
    options.push_back(fmt::format("fragments={}", lifetime.fragments));
    return options;
}

/// The seconds in a peer line "... `word` S s" (-1 where it has none).
std::chrono::duration<double> seconds_in(const std::optional<std::string>& line,
                                         std::string_view word = "after ") {
    const auto at = line ? line->rfind(word) : std::string::npos;
    if (at == std::string::npos)
        return std::chrono::duration<double>(-1);
    return std::chrono::duration<double>(std::stod(line->substr(at + word.size())));
}

class SessionLifetime : public ::testing::TestWithParam<LifetimeCase> {
  protected:
    /// The peer's next line (its progress lines "read N MiB" passed over), which must start
    /// with `prefix`.
    std::optional<std::string> expect_peer_line(WsPeer& peer, std::string_view prefix,
                                                milliseconds bound = WAIT_LIMIT) {
        auto line = peer.next_line(bound);
        while (line && line->starts_with("read ") && !prefix.starts_with("read "))
            line = peer.next_line(bound);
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

    /// The peer sends its frame while the report is held up, once told to (so the frame leaves
    /// after the clock here starts). Closing starts with the frame: the send fails within the
    /// close bound, not the send bound, and the session ends with the frame's own report.
    void expect_cut_by_frame(WsPeer& peer, const LifetimeCase& lifetime) {
        const auto close_bound = lifetime.limits.close;
        const auto report = report_with(lifetime.padding);
        auto sending =
            asio::co_spawn(runtime_.executor(), client_.send_diagnostics(report), asio::use_future);
        expect_peer_line(peer, "held up after ");
        const auto told = Clock::now();
        peer.send_line("go");
        const auto sent = expect_peer_line(peer, fmt::format("sent {} after ", lifetime.frame));
        ASSERT_TRUE(testing::ready_in_time(sending));
        const auto send_ended = Clock::now() - told;
        EXPECT_EQ(sending.get(), std::unexpected(std::string("Send failed: connection closed "
                                                             "before the message was written")));
        EXPECT_LT(send_ended, close_bound + SLACK);
        expect_ended(lifetime.end_line);
        if (lifetime.trickle == 0ms) {
            // The write held up when the frame came is never taken: only the close bound ends
            // it. (The peer cannot see our end: our FIN queues behind the report.)
            EXPECT_GE(send_ended, close_bound);
            return;
        }
        // Beast's close frame goes out once the peer takes the write before it, which ends the
        // send; the socket closes at the close bound, counted from the frame, however the peer
        // takes what we write meanwhile. The peer reads, so it sees that.
        const auto closed = expect_peer_line(peer, "closed after ");
        const auto closed_after = seconds_in(closed) - seconds_in(sent);
        // (The peer's figures are rounded to hundredths.)
        EXPECT_GE(closed_after, close_bound * 9 / 10) << sent.value_or("nothing");
        EXPECT_LT(closed_after, close_bound + SLACK) << sent.value_or("nothing");
    }

    /// The peer reads the report at its pace, then is told to stop. The write it leaves untaken
    /// ends the send at the send bound, counted from no earlier than the stop.
    void expect_cut_after_stop(WsPeer& peer, const LifetimeCase& lifetime) {
        const auto report = report_with(lifetime.padding);
        auto sending =
            asio::co_spawn(runtime_.executor(), client_.send_diagnostics(report), asio::use_future);
        expect_peer_line(peer, "read 1 MiB after ");
        const auto told = Clock::now();
        peer.send_line("stop");
        expect_peer_line(peer, "stopped reading after ");
        ASSERT_TRUE(testing::ready_in_time(sending));
        const auto cut_after = Clock::now() - told;
        EXPECT_EQ(sending.get(), std::unexpected(std::string("Send failed: timed out after 3 s")));
        EXPECT_GE(cut_after, lifetime.limits.send * 9 / 10);
        EXPECT_LT(cut_after, lifetime.limits.send + lifetime.limits.close + SLACK);
        EXPECT_TRUE(eventually([&] { return logs_.contains("ws: read loop ended"); }));
        EXPECT_FALSE(run_task(runtime_, client_.status()).connected);
    }

    LogCapture logs_{"trace"};
    TestPki pki_;
    testing::ScopedEnv trust_{"SSL_CERT_FILE", pki_.ca_file().string()};
    runtime::Runtime runtime_{4};
    WsClient client_{"ABC234", GetParam().limits};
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
        EXPECT_GE(connect_took, lifetime.limits.connect);
        EXPECT_LT(connect_took, lifetime.limits.connect + SLACK);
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
    if (lifetime.outcome == Outcome::ReaderStops) {
        expect_cut_after_stop(peer, lifetime);
        return;
    }
    const auto send_started = Clock::now();
    const auto sent = run_task(runtime_, client_.send_diagnostics(report_with(lifetime.padding)));
    const auto send_took = Clock::now() - send_started;
    if (lifetime.outcome == Outcome::SendTimesOut) {
        EXPECT_EQ(sent, std::unexpected(std::string("Send failed: timed out after 3 s")));
        EXPECT_GE(send_took, lifetime.limits.send);
        EXPECT_LT(send_took, lifetime.limits.send + SLACK);
        // The stalled connection is given up, and the read side ends with it. (The peer sees no
        // FIN: it queues behind the data the peer never reads.)
        EXPECT_TRUE(eventually([&] { return logs_.contains("ws: read loop ended"); }));
        EXPECT_FALSE(run_task(runtime_, client_.status()).connected);
        return;
    }
    ASSERT_TRUE(sent) << sent.error();
    // The send lasted about as long as the peer did not read, or, read slowly, past the send
    // bound: only its progress is bounded.
    EXPECT_GE(send_took, lifetime.read * 3 / 4);
    if (lifetime.rate > 0) {
        EXPECT_GT(send_took, lifetime.limits.send);
    }
    expect_peer_line(peer, "received ");
    if (lifetime.outcome == Outcome::PongTimesOut) {
        // A sanitized client on a loaded machine takes a while to fill the buffers with pongs.
        const auto held_up = expect_peer_line(peer, "flood moving until ", 6 * WAIT_LIMIT);
        // The pong the peer never takes ends the session at the send bound, counted from when
        // the pongs stopped: after the peer last saw them moving, and before it saw them stopped
        // (which a busy peer may not see before the session ends).
        const auto closed =
            expect_peer_line(peer, "closed after ", WAIT_LIMIT + lifetime.limits.send);
        const auto context = held_up.value_or("nothing") + ", " + closed.value_or("nothing");
        EXPECT_GE(seconds_in(closed) - seconds_in(held_up, "until "), lifetime.limits.send * 3 / 4)
            << context;
        if (held_up && held_up->contains("blocked after ")) {
            EXPECT_LT(seconds_in(closed) - seconds_in(held_up), lifetime.limits.send + SLACK)
                << context;
        }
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
        // The upgrade is answered a second past the close bound, and far within the connect
        // bound: it connects. Past the connect bound it fails, within the bound and a slack.
        LifetimeCase{.name = "slow_upgrade",
                     .limits = SLOW_UPGRADE_LIMITS,
                     .upgrade = SLOW_UPGRADE_LIMITS.close + 1s},
        LifetimeCase{.name = "upgrade_never", .upgrade = 60s, .outcome = Outcome::ConnectTimesOut},
        // A large report read from half the send bound on is sent: the write held up meanwhile
        // is not cut. Never read, the send fails within the send bound and a slack.
        LifetimeCase{.name = "slow_reader", .read = LIMITS.send / 2, .padding = LARGE_REPORT},
        LifetimeCase{.name = "reader_never",
                     .read = 60s,
                     .outcome = Outcome::SendTimesOut,
                     .padding = LARGE_REPORT},
        // A report that a slow but steady peer takes twice the send bound to read is sent, and
        // the session stays. Should the peer stop reading part way, the send bound cuts it.
        LifetimeCase{.name = "steady_slow_reader", .padding = SLOW_REPORT, .rate = SLOW_RATE},
        LifetimeCase{.name = "reader_stops",
                     .outcome = Outcome::ReaderStops,
                     .padding = SLOW_REPORT,
                     .rate = SLOW_RATE},
        // Idle for three times every bound, then a status: applied.
        // (The close bound's own cases, a close frame or a protocol error and then a peer that
        // holds on, are the ConnectionEnd table of ws_client_test.cpp.)
        LifetimeCase{.name = "idle", .agent = 3 * longest_limit},
        // Reading through a message of many frames that came at once is no stalled read.
        LifetimeCase{.name = "fragmented_agent", .fragments = 16},
        // A close frame or a protocol error while the report is held up starts the close bound:
        // the send and the session end within it, also when the peer goes on taking a little of
        // the report now and then, and when the protocol error waits in what an earlier read
        // left behind a valid message.
        LifetimeCase{
            .name = "close_while_sending",
            .limits = CLOSING_LIMITS,
            .read = 60s,
            .outcome = Outcome::SendCutByFrame,
            .padding = LARGE_REPORT,
            .frame = "close-hold",
            .end_line = R"(ws: close received: Some(CloseFrame { code: 1001, reason: "hold" }))"},
        LifetimeCase{
            .name = "close_then_trickle",
            .limits = TRICKLE_LIMITS,
            .read = 60s,
            .outcome = Outcome::SendCutByFrame,
            .padding = LARGE_REPORT,
            .frame = "close-hold",
            .end_line = R"(ws: close received: Some(CloseFrame { code: 1001, reason: "hold" }))",
            .trickle = TRICKLE_LIMITS.close * 7 / 8},
        LifetimeCase{.name = "bad_utf8_while_sending",
                     .limits = CLOSING_LIMITS,
                     .read = 60s,
                     .outcome = Outcome::SendCutByFrame,
                     .padding = LARGE_REPORT,
                     .frame = "bad-utf8",
                     .end_line = "ws: read error: The WebSocket frame payload was not valid utf8"},
        LifetimeCase{.name = "status_then_bad_utf8_while_sending",
                     .limits = CLOSING_LIMITS,
                     .read = 60s,
                     .outcome = Outcome::SendCutByFrame,
                     .padding = LARGE_REPORT,
                     .frame = "status-bad-utf8",
                     .end_line = "ws: read error: The WebSocket frame payload was not valid utf8"},
        // Pings while the peer reads nothing: a pong never taken ends the session at the send
        // bound. (Pongs pass through the same bound as the report's writes, which slow_reader
        // shows a peer may hold up for a while.)
        LifetimeCase{.name = "pong_reader_never", .outcome = Outcome::PongTimesOut, .flood = true}),
    [](const ::testing::TestParamInfo<LifetimeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tolvane::websocket
