/*
 * Tests the network section end to end, through collect_network() and through collect_all(). The
 * fixture replaces the outside world with recorded command output, a private hosts file and a
 * loopback proxy that logs the targets it is asked for, all arranged through environment variables
 * before the test body runs. The tests then compare the collected record with those inputs and,
 * for DNS settings and interfaces, with what this machine really has.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "collectors/collect.hpp"
#include "collectors/network/connectivity.hpp"
#include "collectors/network/macos.hpp"
#include "collectors/network/network.hpp"
#include "platform/resolv_conf.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/icmp_namespace.hpp"
#include "support/python_peer.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::collectors {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PythonPeer;
using testing::ScopedEnv;
using testing::ScopedPathPrefix;
using testing::TempDir;

// Every probe stays on this machine: `route` reports the loopback addresses as gateways, the
// HTTP probe goes through a loopback proxy, and the DNS check is answered from a hosts file
// of our own before any name server would be asked. The system bus is out of reach, so the
// printing section of `collect_all` does not look for printers on the network (DNS-SD).
class NetworkSection : public ::testing::Test {
  protected:
    NetworkSection() {
        // A recording is named after the command and its arguments joined by underscores, so this
        // file is what `route -n get default` prints.
        std::ofstream(recordings_.path() / "route_-n_get_default") << "    gateway: 127.0.0.1\n";
        std::ofstream(recordings_.path() / "route_-n_get_-inet6_default") << "    gateway: ::1\n";
        std::ofstream(recordings_.path() / "hosts") << "192.0.2.80 " << DNS_TEST_DOMAIN << "\n";
    }

    /// The request targets the loopback proxy was asked for.
    std::string proxied_targets() const { return testing::read_file(proxy_log_); }

    // Declaration order matters from here on: the paths below come from `recordings_`, the log
    // path is an argument of `proxy_`, and `http_proxy_` needs the port that the started proxy
    // reports.
    TempDir recordings_;
    ScopedPathPrefix path_{testing::fixture_path("network/bin").string()};
    ScopedEnv output_dir_{"FAKE_OUTPUT_DIR", recordings_.path().string()};
    ScopedEnv hosts_{"CARES_HOSTS", (recordings_.path() / "hosts").string()};
    fs::path proxy_log_ = recordings_.path() / "proxied";
    PythonPeer proxy_{testing::fixture_path("network/http_server.py"), {proxy_log_.string()}};
    ScopedEnv http_proxy_{"http_proxy", "http://127.0.0.1:" + std::to_string(proxy_.port())};
    // An exclusion inherited from the caller's environment could make the probe bypass the proxy,
    // so both spellings are covered.
    ScopedEnv no_proxy_{"no_proxy", std::nullopt};
    ScopedEnv no_proxy_upper_{"NO_PROXY", std::nullopt};
    ScopedEnv no_system_bus_{"DBUS_SYSTEM_BUS_ADDRESS",
                             "unix:path=" + (recordings_.path() / "no-bus").string()};
};

TEST_F(NetworkSection, FillsEverySourceAndTheChecks) {
    if (!testing::sends_icmp_here())
        return;
    const auto start = std::chrono::steady_clock::now();
    const NetworkInfo info = collect_network();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 40s);

    EXPECT_TRUE(std::ranges::any_of(info.interfaces, [](const auto& i) { return i.name == "lo"; }));
    EXPECT_EQ(info.wifi, std::nullopt);
    EXPECT_EQ(info.default_gateway, "127.0.0.1");
    EXPECT_EQ(info.default_gateway_v6, "::1");
    EXPECT_EQ(info.dns_resolvers, read_dns_resolvers());
    EXPECT_EQ(info.dns_search_domains, read_dns_search_domains());
    EXPECT_TRUE(info.connectivity.can_ping_gateway_v4);
    EXPECT_EQ(info.connectivity.can_ping_gateway_v6, true);
    // The check needs a resolver configuration even though the hosts file lists the domain, so the
    // expected value follows this machine.
    EXPECT_EQ(info.connectivity.can_resolve_dns, platform::read_resolv_conf().has_value());
    EXPECT_TRUE(info.connectivity.can_reach_http);
    // Equality with a single line shows that the proxy was asked exactly once.
    EXPECT_EQ(proxied_targets(), std::string(HTTP_PROBE_URL) + "\n");
    EXPECT_EQ(info.connectivity.http_target, "http://connectivitycheck.gstatic.com/generate_204");
    EXPECT_EQ(info.connectivity.dns_test_domain, "example.com");
}

TEST_F(NetworkSection, NoGatewaysGiveFalseAndNull) {
    // With no recording to print, both gateway readers return nullopt.
    fs::remove(recordings_.path() / "route_-n_get_default");
    fs::remove(recordings_.path() / "route_-n_get_-inet6_default");
    const NetworkInfo info = collect_network();
    EXPECT_EQ(info.default_gateway, std::nullopt);
    EXPECT_EQ(info.default_gateway_v6, std::nullopt);
    EXPECT_FALSE(info.connectivity.can_ping_gateway_v4);
    // Unlike the IPv4 flag, this one is optional: null means there was no gateway to ping, while
    // false would mean it did not answer.
    EXPECT_EQ(info.connectivity.can_ping_gateway_v6, std::nullopt);
    EXPECT_EQ(info.connectivity.can_resolve_dns, platform::read_resolv_conf().has_value())
        << "the DNS check runs without gateways";
    EXPECT_EQ(proxied_targets(), std::string(HTTP_PROBE_URL) + "\n")
        << "the HTTP probe runs without gateways";
}

TEST_F(NetworkSection, CollectAllFillsTheSectionWithoutAnError) {
    if (!testing::sends_icmp_here())
        return;
    const auto report = collect_all(false);
    // Other modules may report errors without failing this test.
    for (const auto& error : report.errors)
        EXPECT_NE(error.module, "network") << error.message;
    const auto& network = report.network;
    EXPECT_FALSE(network.interfaces.empty());
    EXPECT_EQ(network.dns_resolvers, read_dns_resolvers());
    EXPECT_TRUE(network.connectivity.can_ping_gateway_v4);
    EXPECT_TRUE(network.connectivity.can_reach_http);
    EXPECT_EQ(network.connectivity.dns_test_domain, DNS_TEST_DOMAIN);
    EXPECT_EQ(network.connectivity.http_target, HTTP_PROBE_URL);
}

}  // namespace
}  // namespace tolvane::collectors
