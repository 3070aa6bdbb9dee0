// The real program's support session in its window: a support agent who joins long after every
// bound of the session client still shows as connected, and the session stays open.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "config/build_settings.hpp"
#include "support/child_process.hpp"
#include "websocket/test_peer.hpp"
#include "window_program.hpp"

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;

/// The built-in support server's host name; the server is served on port 443 of a loopback
/// address that the program's hosts file gives that name.
std::string support_host() {
    constexpr std::string_view scheme = "wss://";
    const std::string_view url = config::SUPPORT_SERVER_URL;
    if (!url.starts_with(scheme) || url.find_first_of(":/", scheme.size()) != std::string::npos)
        throw std::logic_error("the support server URL is not wss:// and a bare host name");
    return std::string(url.substr(scheme.size()));
}

std::vector<nlohmann::json> connection_statuses(const ChildProcess& program) {
    std::vector<nlohmann::json> found;
    for (const auto& line : program.lines()) {
        if (auto record = probe_record(line); record && record->at("step") == "connection-status")
            found.push_back(record->at("payload"));
    }
    return found;
}

bool has_line_with(const ChildProcess& program, std::string_view text) {
    return std::ranges::any_of(program.lines(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

// The agent joins 12 s after the report, past the close bound (5 s) and twice its length; the
// server checks the session 13 s later still, past the connect bound (20 s) from the upgrade.
TEST_F(WindowTest, AnAgentWhoJoinsLateShowsAsConnectedAndTheSessionStaysOpen) {
    const auto host = support_host();
    TestPki pki({host});
    WsPeer server("timed", pki, {"listen=443", "agent=12", "hold=13"});
    if (server.port() == 0)
        GTEST_SKIP() << "serving the support server's port 443 on loopback needs privileges";
    const auto address = server.next_line();
    ASSERT_TRUE(address && address->starts_with("address ")) << address.value_or("nothing");

    auto environment = window_environment(*display_, home_, proxy_);
    std::ofstream(environment.at("CARES_HOSTS"), std::ios::app)
        << address->substr(8) << " " << host << "\n";
    environment["SSL_CERT_FILE"] = pki.ca_file().string();
    environment["TOLVANE_TEST_SESSION_PROBE"] = "1";
    ChildProcess program({TOLVANE_PROBE_PROGRAM}, environment);

    const auto path = server.next_line(PAGE_LIMIT);
    ASSERT_TRUE(path && path->starts_with("path /api/ws/client/")) << program.output();
    const auto code = path->substr(path->rfind('/') + 1);
    for (const auto* step : {"upgraded after ", "received ", "sent agent after "}) {
        const auto line = server.next_line(PAGE_LIMIT);
        ASSERT_TRUE(line && line->starts_with(step)) << line.value_or("nothing") << "\n"
                                                     << program.output();
    }
    EXPECT_TRUE(program.wait_for_line(probe_step("badge", "text", "Agent Connected"), PAGE_LIMIT))
        << program.output();

    const auto open = server.next_line(PAGE_LIMIT);
    ASSERT_TRUE(open && open->starts_with("open after ")) << open.value_or("nothing") << "\n"
                                                          << program.output();
    // The program's own view at the end: the next connection status after the server's check.
    const auto seen = connection_statuses(program).size();
    ASSERT_TRUE(eventually([&] { return connection_statuses(program).size() > seen; }))
        << program.output();
    EXPECT_EQ(connection_statuses(program).back(),
              nlohmann::json({{"connected", true}, {"code", code}, {"agent_connected", true}}));
    std::optional<nlohmann::json> badge;
    for (const auto& line : program.lines()) {
        if (probe_step("badge")(line))
            badge = probe_record(line);
    }
    EXPECT_EQ(badge.value_or(nullptr).value("text", ""), "Agent Connected");
    EXPECT_TRUE(has_line_with(program, "ws: diagnostics sent"));
    EXPECT_TRUE(has_line_with(program, "ws: status update - agent_connected=Some(true)"));
    for (const auto* ended : {"ws: read error", "ws: close received", "ws: read loop ended"})
        EXPECT_FALSE(has_line_with(program, ended)) << ended;
    for (const auto& line : program.lines())
        EXPECT_FALSE(is_console_error(line)) << line;
}

}  // namespace
}  // namespace tolvane::testing
