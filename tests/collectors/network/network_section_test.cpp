#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "collectors/collect.hpp"
#include "collectors/network/connectivity.hpp"
#include "collectors/network/macos.hpp"
#include "collectors/network/network.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::collectors {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::ScopedPathPrefix;
using testing::TempDir;

// The gateways `route` reports are the loopback addresses, so the echo checks stay on this
// machine; the DNS check and the HTTP probe use this machine's real settings and only have to
// end within their bounds.
class NetworkSection : public ::testing::Test {
  protected:
    NetworkSection() {
        std::ofstream(recordings_.path() / "route_-n_get_default") << "    gateway: 127.0.0.1\n";
        std::ofstream(recordings_.path() / "route_-n_get_-inet6_default") << "    gateway: ::1\n";
    }

    TempDir recordings_;
    ScopedPathPrefix path_{
        (fs::path(std::getenv("TOLVANE_FIXTURES")) / "network" / "bin").string()};
    ScopedEnv output_dir_{"FAKE_OUTPUT_DIR", recordings_.path().string()};
};

TEST_F(NetworkSection, FillsEverySourceAndTheChecks) {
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
    EXPECT_EQ(info.connectivity.http_target, "http://connectivitycheck.gstatic.com/generate_204");
    EXPECT_EQ(info.connectivity.dns_test_domain, "example.com");
}

TEST_F(NetworkSection, NoGatewaysGiveFalseAndNull) {
    fs::remove(recordings_.path() / "route_-n_get_default");
    fs::remove(recordings_.path() / "route_-n_get_-inet6_default");
    const NetworkInfo info = collect_network();
    EXPECT_EQ(info.default_gateway, std::nullopt);
    EXPECT_EQ(info.default_gateway_v6, std::nullopt);
    EXPECT_FALSE(info.connectivity.can_ping_gateway_v4);
    EXPECT_EQ(info.connectivity.can_ping_gateway_v6, std::nullopt);
}

TEST_F(NetworkSection, CollectAllFillsTheSectionWithoutAnError) {
    const auto report = collect_all(false);
    for (const auto& error : report.errors)
        EXPECT_NE(error.module, "network") << error.message;
    const auto& network = report.network;
    EXPECT_FALSE(network.interfaces.empty());
    EXPECT_EQ(network.dns_resolvers, read_dns_resolvers());
    EXPECT_TRUE(network.connectivity.can_ping_gateway_v4);
    EXPECT_EQ(network.connectivity.dns_test_domain, DNS_TEST_DOMAIN);
    EXPECT_EQ(network.connectivity.http_target, HTTP_PROBE_URL);
}

}  // namespace
}  // namespace tolvane::collectors
