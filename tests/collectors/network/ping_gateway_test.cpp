/*
 * Tests ping_gateway on the loopback addresses, on texts it must refuse, and across a private link
 * between two network namespaces. For the last, SetUp builds the namespaces and the veth pair
 * through the `ip` command, ping_from_client() runs a check from a thread that has moved into the
 * client side, and TearDown removes both sides. The namespace tests need root and are skipped
 * otherwise.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "collectors/command.hpp"
#include "collectors/network/connectivity.hpp"
#include "collectors/section_runtime.hpp"
#include "support/icmp_namespace.hpp"

namespace tolvane::collectors {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool ping(const std::string& address, std::chrono::milliseconds limit = ECHO_TIME_LIMIT) {
    return block_on_section(ping_gateway(address, limit));
}

TEST(PingGateway, LoopbackAnswersOnBothFamilies) {
    if (!tolvane::testing::sends_icmp_here())
        return;
    EXPECT_TRUE(ping("127.0.0.1"));
    EXPECT_TRUE(ping("::1"));
}

TEST(PingGateway, TextsThatAreNotPlainAddressesGiveFalseWithoutWaiting) {
    // "::1%lo" would be answered if it were sent: false shows the zone is refused up front.
    for (const auto* text : {"::1%lo", "fe80::1%en0", "gateway", "", "127.0.0", "127.0.0.1 ",
                             "[::1]", "192.168.1.1/24"}) {
        const auto start = Clock::now();
        EXPECT_FALSE(ping(text)) << text;
        EXPECT_LT(Clock::now() - start, 500ms) << text;
    }
}

// Two namespaces joined by a veth pair: "client" pings, "gateway" answers at .2 and fd13::2;
// nothing answers at .3 and fd13::3.
class PingInNamespaces : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to create network namespaces";
        if (!ip({"netns", "add", client_})) {
            GTEST_SKIP() << "`ip netns add` is unavailable here";
        }
        // Set right after the first namespace exists: GoogleTest runs TearDown even when SetUp
        // fails or skips, and this flag tells it whether there is something to delete.
        created_ = true;
        ASSERT_TRUE(ip({"netns", "add", gateway_}));
        ASSERT_TRUE(
            ip({"link", "add", client_link_, "type", "veth", "peer", "name", gateway_link_}));
        // Each end is moved before it is configured, because changing a link's namespace takes it
        // down and drops its addresses.
        ASSERT_TRUE(ip({"link", "set", client_link_, "netns", client_}));
        ASSERT_TRUE(ip({"link", "set", gateway_link_, "netns", gateway_}));
        configure(client_, client_link_, "1");
        configure(gateway_, gateway_link_, "2");
    }

    void TearDown() override {
        if (!created_)
            return;
        ip({"netns", "del", client_});
        ip({"netns", "del", gateway_});
    }

    static bool ip(const std::vector<std::string>& args) {
        return run_command("ip", args, std::chrono::seconds(20)).has_value();
    }

    static void configure(const std::string& ns, const std::string& link, const std::string& host) {
        ASSERT_TRUE(ip({"-n", ns, "addr", "add", "10.213.0." + host + "/24", "dev", link}));
        // `nodad` skips duplicate address detection, which would otherwise leave the address
        // tentative for a while. With host "2" the address is fd13::2/64.
        ASSERT_TRUE(ip({"-n", ns, "addr", "add", "fd13::" + host + "/64", "dev", link, "nodad"}));
        ASSERT_TRUE(ip({"-n", ns, "link", "set", link, "up"}));
        ASSERT_TRUE(ip({"-n", ns, "link", "set", "lo", "up"}));
    }

    // Runs the check on a thread inside the client namespace, where its sockets are made;
    // `without_raw` takes CAP_NET_RAW from that thread, so only a datagram socket can open.
    bool ping_from_client(const std::string& address, std::chrono::milliseconds limit,
                          bool without_raw = false) {
        bool answered = false;
        std::string failure;
        // Both setns() with CLONE_NEWNET and the capability change apply to the calling thread
        // alone, so they vanish with it and the rest of the process keeps its network and
        // privileges. The results are read only after join().
        std::thread([&] {
            const int ns = open(("/run/netns/" + client_).c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
                failure = "cannot enter the client namespace";
            } else if (without_raw && !drop_raw_capability()) {
                failure = "cannot drop CAP_NET_RAW";
            } else {
                answered = ping(address, limit);
            }
            if (ns >= 0)
                close(ns);
        }).join();
        // Without this, a failed setup would pass for a silent gateway, as `answered` stays false
        // in both cases.
        EXPECT_EQ(failure, "");
        return answered;
    }

    static bool drop_raw_capability() {
        __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (syscall(SYS_capget, &header, data) != 0)
            return false;
        // Only the effective bit is cleared, which is enough to make the kernel refuse raw
        // sockets. capget fills the structure first so that the other capabilities are kept.
        data[0].effective &= ~(1u << CAP_NET_RAW);
        return syscall(SYS_capset, &header, data) == 0;
    }

    // Lets every group open datagram ICMP sockets in the client namespace.
    void allow_ping_sockets() {
        // The range is kept per network namespace, hence the shell inside the client; it governs
        // IPv6 ping sockets too.
        ASSERT_TRUE(run_command("ip",
                                {"netns", "exec", client_, "sh", "-c",
                                 "echo '0 2147483647' > /proc/sys/net/ipv4/ping_group_range"},
                                std::chrono::seconds(20)));
    }

    // The process id keeps concurrent runs apart. Link names must fit the kernel's 15 characters:
    // "tvc" with a seven-digit id takes 10.
    const std::string suffix_ = std::to_string(getpid());
    const std::string client_ = "tolvane-ping-c-" + suffix_;
    const std::string gateway_ = "tolvane-ping-g-" + suffix_;
    const std::string client_link_ = "tvc" + suffix_;
    const std::string gateway_link_ = "tvg" + suffix_;
    bool created_ = false;
};

TEST_F(PingInNamespaces, GatewayThatAnswersGivesTrue) {
    EXPECT_TRUE(ping_from_client("10.213.0.2", ECHO_TIME_LIMIT));
    EXPECT_TRUE(ping_from_client("fd13::2", ECHO_TIME_LIMIT));
}

TEST_F(PingInNamespaces, SilentGatewayGivesFalseWhenTheLimitRunsOut) {
    for (const auto* address : {"10.213.0.3", "fd13::3"}) {
        const auto start = Clock::now();
        EXPECT_FALSE(ping_from_client(address, 1000ms)) << address;
        const auto elapsed = Clock::now() - start;
        EXPECT_GE(elapsed, 1000ms) << address;
        EXPECT_LT(elapsed, 2500ms) << address;
    }
}

TEST_F(PingInNamespaces, DatagramSocketAloneGetsTheReply) {
    // The reply only matches when the socket is bound to the identifier; unbound, the kernel
    // would send its own.
    allow_ping_sockets();
    EXPECT_TRUE(ping_from_client("10.213.0.2", ECHO_TIME_LIMIT, true));
    EXPECT_TRUE(ping_from_client("fd13::2", ECHO_TIME_LIMIT, true));
}

TEST_F(PingInNamespaces, NoSocketGivesFalseAtOnce) {
    const auto start = Clock::now();
    // A new namespace allows no group to open ping sockets by default, so with CAP_NET_RAW dropped
    // neither kind of socket can be opened.
    EXPECT_FALSE(ping_from_client("10.213.0.2", ECHO_TIME_LIMIT, true));
    EXPECT_LT(Clock::now() - start, 1s);
}

}  // namespace
}  // namespace tolvane::collectors
