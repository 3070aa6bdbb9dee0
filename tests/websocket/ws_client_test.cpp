/*
 * Drives a WsClient against a separate peer process and compares three views of each connection:
 * the results of the client's calls, the lines it logs and what the peer reports. One group of
 * tests connects, sends a report, gives the peer a one-word command and waits for the read loop's
 * last log line before judging the rest. The other group makes connecting fail at different
 * stages: name lookup, TCP, TLS, the WebSocket handshake and the URL itself.
 */
#include "websocket/ws_client.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>

#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/log_capture.hpp"
#include "support/python_peer.hpp"
#include "support/scoped_env.hpp"
#include "websocket/log_records.hpp"
#include "websocket/sample_report.hpp"
#include "websocket/test_peer.hpp"
#include "websocket/ws_message.hpp"

namespace tolvane::websocket {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::has_record;
using testing::LogCapture;
using testing::run_task;
using testing::ScopedEnv;
using testing::TestPki;
using testing::WAIT_LIMIT;
using testing::WsPeer;

// Keeps log order and duplicates, so comparing the result with a whole vector also catches a
// repeated, missing or reordered message.
std::vector<std::string> messages_starting(const LogCapture& logs, std::string_view prefix) {
    std::vector<std::string> found;
    for (auto& message : logs.messages()) {
        if (message.starts_with(prefix))
            found.push_back(std::move(message));
    }
    return found;
}

/// Position of the first message starting with `prefix`, or the number of messages.
std::size_t position_of(const LogCapture& logs, std::string_view prefix) {
    // Both iterators must come from one container, so the messages are taken once into a local.
    // With ten messages and no match the result is 10, past every real position, so a "less than"
    // check also fails when its first line was never logged.
    const auto messages = logs.messages();
    return std::find_if(messages.begin(), messages.end(),
                        [&](const std::string& m) { return m.starts_with(prefix); }) -
           messages.begin();
}

// GoogleTest builds a new fixture for each test, so every test has its own log capture,
// certificates and runtime.
class WsClientTest : public ::testing::Test {
  protected:
    /// Connects, checks the client is open, sends the sample report and checks what the peer got.
    void connect_and_send(WsClient& client, WsPeer& peer, const std::string& base_url) {
        // Without a connection or a sent report the later checks mean nothing, so these two
        // failures leave the helper at once. ASSERT_ macros need a function that returns void.
        const auto connected = run_task(runtime_, client.connect(base_url));
        ASSERT_TRUE(connected) << connected.error();
        const auto opened = run_task(runtime_, client.status());
        EXPECT_TRUE(opened.connected);
        EXPECT_FALSE(opened.agent_connected);

        const auto report = testing::sample_report();
        const auto sent = run_task(runtime_, client.send_diagnostics(report));
        ASSERT_TRUE(sent) << sent.error();
        // The peer's lines are read in the order it prints them: path, byte count, verdict. The
        // count is kept aside and compared once the expected size is known.
        EXPECT_EQ(peer.next_line(), "path /api/ws/client/ABC234");
        const auto received = peer.next_line();
        EXPECT_EQ(peer.next_line(), "check ok");
        // Writing the same report a second time gives the expected size, which must match both the
        // peer's count and the client's log line. This relies on equal reports giving messages of
        // equal length.
        const auto size = write_diagnostics_message(report).size();
        EXPECT_EQ(received, fmt::format("received {} bytes", size));
        EXPECT_TRUE(logs_.contains(fmt::format("ws: sending diagnostics ({} bytes)", size)));
        EXPECT_TRUE(logs_.contains("ws: diagnostics sent"));
    }

    bool read_loop_ended() {
        // The tests treat this as a connection's last line, so once it is there the close, error
        // and status lines can be checked without more waiting. The result is false when it does
        // not come in time.
        return eventually([&] { return logs_.contains("ws: read loop ended"); });
    }

    /// Each line is written at its level with the client's target.
    void expect_records(const std::vector<std::pair<std::string_view, std::string_view>>& lines) {
        for (const auto& [level, message] : lines) {
            EXPECT_TRUE(has_record(logs_, level, "tolvane_diagnostic_lib::websocket", message))
                << level << " " << message;
        }
    }

    // The order of these members matters: trust_ names the CA file that pki_ has made, and it is
    // set before the runtime exists. Destruction runs in reverse, so the runtime goes first, and
    // the certificate directory outlasts the variable that points into it.
    LogCapture logs_{"trace"};
    TestPki pki_;
    ScopedEnv trust_{"SSL_CERT_FILE", pki_.ca_file().string()};
    runtime::Runtime runtime_{4};
};

TEST_F(WsClientTest, SendsTheReportAndFollowsStatusMessagesUntilTheServerCloses) {
    WsPeer peer("tls", pki_);
    WsClient client("ABC234");
    // An https base URL with a trailing slash is aimed at the same wss endpoint.
    connect_and_send(client, peer, fmt::format("https://localhost:{}/", peer.port()));
    // The https scheme has become wss, and the slash ending the base URL is not doubled before
    // "api".
    EXPECT_TRUE(logs_.contains(
        fmt::format("ws: connecting to wss://localhost:{}/api/ws/client/ABC234", peer.port())));
    EXPECT_TRUE(logs_.contains("ws: connected, response status=101 Switching Protocols"));
    EXPECT_TRUE(logs_.contains("ws: read loop started"));
    peer.send_line("script");
    ASSERT_TRUE(read_loop_ended());

    // Only valid "status" records count: wrong kinds, other letter case, trailing values,
    // missing types, repeated keys, non-JSON and binary messages change nothing.
    EXPECT_EQ(messages_starting(logs_, "ws: status update - "),
              (std::vector<std::string>{"ws: status update - agent_connected=Some(true)",
                                        "ws: status update - agent_connected=None",
                                        "ws: status update - agent_connected=None",
                                        "ws: status update - agent_connected=Some(false)",
                                        "ws: status update - agent_connected=Some(true)"}));
    // Eleven texts are logged against five updates, so at least six were read and then ignored
    // without ending the loop.
    EXPECT_EQ(messages_starting(logs_, "ws: received text: ").size(), 11u);
    EXPECT_TRUE(logs_.contains(R"(ws: received text: {"type":"Status","agent_connected":false})"));
    EXPECT_TRUE(logs_.contains("ws: ping received"));
    EXPECT_LT(position_of(logs_, "ws: ping received"), position_of(logs_, "ws: close received"));
    EXPECT_EQ(messages_starting(logs_, "ws: close received: "),
              (std::vector<std::string>{
                  R"(ws: close received: Some(CloseFrame { code: 1000, reason: "bye" }))"}));
    EXPECT_LT(position_of(logs_, "ws: close received"), position_of(logs_, "ws: read loop ended"));
    EXPECT_FALSE(logs_.contains("ws: read error"));
    expect_records({{"INFO", "ws: connecting to wss://"},
                    {"INFO", "ws: connected, response status=101 Switching Protocols"},
                    {"INFO", "ws: sending diagnostics ("},
                    {"INFO", "ws: diagnostics sent"},
                    {"INFO", "ws: read loop started"},
                    {"DEBUG", "ws: received text: "},
                    {"INFO", "ws: status update - agent_connected=Some(true)"},
                    {"DEBUG", "ws: ping received"},
                    {"INFO", "ws: close received: Some("},
                    {"INFO", "ws: read loop ended"}});

    // The close resets only the connection state: the agent state keeps the value of the last
    // update, Some(true).
    const auto closed = run_task(runtime_, client.status());
    EXPECT_FALSE(closed.connected);
    EXPECT_TRUE(closed.agent_connected);
    EXPECT_EQ(closed.code, "ABC234");
}

TEST_F(WsClientTest, ADroppedConnectionIsAReadError) {
    WsPeer peer("tls", pki_);
    WsClient client("ABC234");
    connect_and_send(client, peer, peer.base_url());
    peer.send_line("drop");
    ASSERT_TRUE(read_loop_ended());
    // This also proves that the error was logged: if it were missing, its position would be the
    // number of messages, which is beyond that of the loop's end.
    EXPECT_LT(position_of(logs_, "ws: read error: "), position_of(logs_, "ws: read loop ended"));
    EXPECT_FALSE(logs_.contains("ws: close received"));
    EXPECT_FALSE(run_task(runtime_, client.status()).connected);
    expect_records({{"ERROR", "ws: read error: "}});

    // The write half stays stored, but the connection under it is gone.
    const auto sent = run_task(runtime_, client.send_diagnostics(testing::sample_report()));
    // "Send failed" shows that the client got as far as writing. A client whose connect failed
    // answers "Not connected" instead.
    ASSERT_FALSE(sent);
    EXPECT_TRUE(sent.error().starts_with("Send failed: ")) << sent.error();
    expect_records({{"ERROR", "ws: send failed: "}});
}

TEST_F(WsClientTest, AStreamEndingWithoutCloseOnlyEndsTheLoop) {
    WsPeer peer("tls", pki_);
    WsClient client("ABC234");
    connect_and_send(client, peer, peer.base_url());
    peer.send_line("end");
    ASSERT_TRUE(read_loop_ended());
    // Neither an error nor a close line is expected here, so the loop's end and the status are the
    // only signs that the connection is over.
    EXPECT_FALSE(logs_.contains("ws: read error"));
    EXPECT_FALSE(logs_.contains("ws: close received"));
    EXPECT_FALSE(run_task(runtime_, client.status()).connected);
}

/// How a connection ends when the server closes it, breaks the protocol or misbehaves after
/// closing. Each case is a command to the peer.
struct EndCase {
    // Also becomes the name of the test, so it must differ from case to case.
    const char* command;
    // "INFO" stands for a close line and "ERROR" for a read error; the test picks the expected
    // prefix, and the one that must be absent, from this.
    std::string_view level;      ///< of `line`
    std::string line;            ///< the one line that reports the end
    // When false, the test does not wait for the peer's TCP report and never looks at
    // held_to_the_bound.
    bool peer_holds_tcp = true;  ///< the peer stops reading and waits for our FIN
    /// The peer never ends TLS either, so only the close bound, started by the frame, ends it.
    bool held_to_the_bound = true;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EndCase. Failures then show the command.
void PrintTo(const EndCase& end, std::ostream* out) {
    *out << end.command;
}

class ConnectionEnd : public WsClientTest, public ::testing::WithParamInterface<EndCase> {};

// The close line (or read error) comes as soon as the frame is read, whatever the peer does
// afterwards; the closing handshake and TLS shutdown go on in the background and the socket is
// closed within the close bound.
TEST_P(ConnectionEnd, IsReportedAtOnceAndTheSocketClosesWithinTheBound) {
    const auto& end = GetParam();
    constexpr auto close_limit = 3s;
    WsPeer peer("tls", pki_);
    WsClient client("ABC234", {.close = close_limit});
    connect_and_send(client, peer, peer.base_url());

    // The clock starts before the command is written, so the measured time includes the peer's
    // reaction and can only overstate the client's delay.
    const auto sent_at = std::chrono::steady_clock::now();
    peer.send_line(end.command);
    ASSERT_TRUE(read_loop_ended());
    const auto reported_after = std::chrono::steady_clock::now() - sent_at;
    // Staying under the close bound shows that the report did not wait for the bound to run out.
    EXPECT_LT(reported_after, close_limit);

    const auto prefix = end.level == "INFO" ? "ws: close received: " : "ws: read error: ";
    // Comparing with a one-element vector demands exactly one such line, so an end reported twice
    // fails as well.
    EXPECT_EQ(messages_starting(logs_, prefix), std::vector<std::string>{end.line});
    expect_records({{end.level, end.line}});
    EXPECT_LT(position_of(logs_, end.line), position_of(logs_, "ws: read loop ended"));
    EXPECT_FALSE(logs_.contains(end.level == "INFO" ? "ws: read error" : "ws: close received"));
    // The "nul" case depends on this: its invalid status text must leave no update behind.
    EXPECT_FALSE(logs_.contains("ws: status update"));
    const auto closed = run_task(runtime_, client.status());
    EXPECT_FALSE(closed.connected);
    EXPECT_FALSE(closed.agent_connected);

    if (end.peer_holds_tcp) {
        // The wait has to be longer than the 8 seconds allowed below, or a late close would show
        // up as a missing line rather than as a time. A "done" line for the command may come first
        // and is skipped once.
        auto tcp = peer.next_line(WAIT_LIMIT + 30s);
        if (tcp == fmt::format("done {}", end.command))
            tcp = peer.next_line(WAIT_LIMIT + 30s);
        ASSERT_TRUE(tcp && tcp->starts_with("tcp closed after ")) << tcp.value_or("nothing");
        const std::chrono::duration<double> bound_and_slack = close_limit + 5s;
        // "tcp closed after " is 17 characters long, so the number starts at index 17: "tcp closed
        // after 3.1" gives 3.1. The ASSERT_ above guarantees the prefix, so substr cannot throw.
        const auto closed_after = std::stod(tcp->substr(17));
        EXPECT_LT(closed_after, bound_and_slack.count()) << *tcp;
        if (end.held_to_the_bound) {
            const std::chrono::duration<double> bound = close_limit;
            // With a bound of 3 s the socket must stay open for at least 2.7 s. An earlier close
            // would mean that something other than the bound ended it; the tenth is leeway for the
            // peer's own timing.
            EXPECT_GE(closed_after, 0.9 * bound.count()) << *tcp;
        }
    }
}

// The two trailing flags default to true, so "close-hold", "bad-utf8" and "continuation" must last
// until the bound, even after a read error. "close-drop" only has to end below the upper limit,
// and "close" and "nul" skip the TCP check.
INSTANTIATE_TEST_SUITE_P(
    Ends, ConnectionEnd,
    ::testing::Values(
        EndCase{"close", "INFO",
                R"(ws: close received: Some(CloseFrame { code: 1000, reason: "bye" }))", false},
        EndCase{"close-hold", "INFO",
                R"(ws: close received: Some(CloseFrame { code: 1001, reason: "hold" }))"},
        EndCase{"close-drop", "INFO",
                R"(ws: close received: Some(CloseFrame { code: 4001, reason: "bye" }))", true,
                false},
        EndCase{"bad-utf8", "ERROR",
                "ws: read error: The WebSocket frame payload was not valid utf8"},
        EndCase{"continuation", "ERROR",
                "ws: read error: The WebSocket continuation frame was unexpected"},
        // The NUL makes the status text invalid; only the close that follows counts.
        EndCase{"nul", "INFO",
                R"(ws: close received: Some(CloseFrame { code: 1000, reason: "bye" }))", false}),
    [](const ::testing::TestParamInfo<EndCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "close-hold"
        // becomes "close_hold".
        std::string name = info.param.command;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(WsClientTest, GivesUpWithinTheConnectBoundOnANameServerThatNeverAnswers) {
    // The loopback responder never answers names beginning with "silent".
    testing::PythonPeer name_server(testing::fixture_path("network/dns_responder.py"));
    testing::TempDir files;
    // The file gives only the address of the name server; the responder's port is passed to the
    // client separately.
    testing::write_file(files.path() / "resolv.conf", "nameserver 127.0.0.1\n");
    testing::write_file(files.path() / "hosts", "");
    // c-ares reads its hosts file from this path, so an empty one keeps the machine's own entries
    // out of the lookup. It is set before the client is created.
    ScopedEnv no_hosts_entry("CARES_HOSTS", (files.path() / "hosts").string());
    constexpr auto connect_limit = 1500ms;
    WsClient client(
        "ABC234", {.connect = connect_limit},
        {.resolv_conf = files.path() / "resolv.conf", .name_server_port = name_server.port()});

    const auto started = std::chrono::steady_clock::now();
    const auto connected = run_task(runtime_, client.connect("wss://silent.tolvane.test"));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(connected,
              std::unexpected(std::string("WebSocket connection failed: timed out after 1500 ms")));
    // Failing sooner than 1500 ms would mean that something other than the bound ended the
    // attempt. The upper limit adds 5 s for slow machines.
    EXPECT_GE(took, connect_limit);
    EXPECT_LT(took, connect_limit + 5s);
    EXPECT_TRUE(logs_.contains("ws: connection failed: timed out after 1500 ms"));
    EXPECT_FALSE(run_task(runtime_, client.status()).connected);
}

TEST_F(WsClientTest, RefusesAServerItsTrustStoreDoesNotVouchFor) {
    WsPeer peer("tls", pki_);
    // These replace the fixture's setting for the length of this test, so the test CA is no longer
    // named to OpenSSL. They come before the client so that they hold for all of its work.
    ScopedEnv system_store_only("SSL_CERT_FILE", std::nullopt);
    ScopedEnv no_extra_dir("SSL_CERT_DIR", std::nullopt);
    WsClient client("ABC234");
    const auto connected = run_task(runtime_, client.connect(peer.base_url()));
    ASSERT_FALSE(connected);
    EXPECT_TRUE(
        connected.error().starts_with("WebSocket connection failed: TLS handshake failed: "
                                      "certificate verify failed"))
        << connected.error();
    EXPECT_TRUE(logs_.contains("ws: connection failed: TLS handshake failed: certificate verify"));
    EXPECT_FALSE(run_task(runtime_, client.status()).connected);

    // After a failed connect there is no stream to write to, so sending is refused with its own
    // message and log line.
    const auto sent = run_task(runtime_, client.send_diagnostics(testing::sample_report()));
    EXPECT_EQ(sent, std::unexpected(std::string("Not connected")));
    expect_records(
        {{"ERROR", "ws: connection failed: "}, {"ERROR", "ws: not connected, cannot send"}});
}

TEST_F(WsClientTest, RefusesACertificateForAnotherName) {
    WsPeer peer("tls", pki_);
    WsClient client("ABC234");
    // The certificate covers only "localhost", since pki_ was made without further names. The CA
    // is still the one trust_ names, so it is the address in the URL that makes verification fail.
    const auto url = fmt::format("wss://127.0.0.1:{}", peer.port());
    const auto connected = run_task(runtime_, client.connect(url));
    ASSERT_FALSE(connected);
    EXPECT_TRUE(
        connected.error().starts_with("WebSocket connection failed: TLS handshake failed: "
                                      "certificate verify failed"))
        << connected.error();
}

TEST_F(WsClientTest, ReportsAServerThatDeclinesTheHandshake) {
    WsPeer peer("tls", pki_);
    WsClient client("ABC234");
    // TCP and TLS succeed here. The added path leads the request away from the one the peer
    // serves, and the HTTP status ends up in the error.
    const auto connected = run_task(runtime_, client.connect(peer.base_url() + "/elsewhere"));
    EXPECT_EQ(connected, std::unexpected(std::string("WebSocket connection failed: WebSocket "
                                                     "handshake declined: HTTP 404 Not Found")));
    EXPECT_FALSE(run_task(runtime_, client.status()).connected);
}

TEST_F(WsClientTest, GivesUpOnAServerThatNeverAnswersTheHandshake) {
    WsPeer peer("stall", pki_);
    WsClient client("ABC234", {.connect = 300ms});
    const auto started = std::chrono::steady_clock::now();
    const auto connected = run_task(runtime_, client.connect(peer.base_url()));
    // A loose limit, far above the 300 ms bound, so that a busy machine does not fail the test;
    // the exact message below shows which bound ended the attempt.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(connected,
              std::unexpected(std::string("WebSocket connection failed: timed out after 300 ms")));
    EXPECT_TRUE(logs_.contains("ws: connection failed: timed out after 300 ms"));
}

TEST_F(WsClientTest, ReportsARefusedConnection) {
    boost::asio::io_context io;
    // Port 0 lets the system choose a free port. Closing the acceptor leaves nobody listening on
    // it, so connecting there is refused.
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const auto port = probe.local_endpoint().port();
    probe.close();
    WsClient client("ABC234");
    const auto connected =
        run_task(runtime_, client.connect(fmt::format("wss://127.0.0.1:{}", port)));
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error(),
              fmt::format("WebSocket connection failed: failed to connect to 127.0.0.1:{}: "
                          "Connection refused",
                          port));
}

TEST_F(WsClientTest, RefusesAnUnencryptedEndpoint) {
    WsClient client("ABC234");
    // No peer is started, because the URL is refused for its scheme before port 1 matters.
    const auto connected = run_task(runtime_, client.connect("http://localhost:1"));
    ASSERT_FALSE(connected);
    EXPECT_TRUE(connected.error().starts_with("WebSocket connection failed: unsupported URL"))
        << connected.error();
    // The line is logged although the URL is refused, and it shows http turned into ws, just as
    // https turns into wss.
    EXPECT_TRUE(logs_.contains("ws: connecting to ws://localhost:1/api/ws/client/ABC234"));
}

}  // namespace
}  // namespace tolvane::websocket
