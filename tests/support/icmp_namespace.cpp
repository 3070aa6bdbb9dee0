/*
 * Decides whether a test that sends ICMP echoes goes on in this process or is run again through
 * unshare. The outer run tries the sockets, then a throwaway namespace, then starts its own
 * executable filtered to the current row with an environment variable set. The inner run sees that
 * variable, prepares the loopback and the ping range, and goes on. The outer run turns the child's
 * exit status and output into its own failure, skip or pass.
 */
#include "support/icmp_namespace.hpp"

#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace tolvane::testing {
namespace {

// Set in the row's second run, inside its own namespace.
constexpr const char* INSIDE = "TOLVANE_ICMP_NAMESPACE";
// Far above the slowest row's time under a sanitizer on a busy machine.
constexpr std::chrono::minutes ROW_LIMIT{4};
constexpr const char* HOW_TO_GRANT =
    "sending ICMP echoes needs root, or net.ipv4.ping_group_range to include your group (sudo "
    "sysctl -w net.ipv4.ping_group_range='0 2147483647'), or user namespaces for the row to make "
    "one of its own (on Debian: sudo sysctl -w kernel.unprivileged_userns_clone=1)";

bool opens(int family, int type, int protocol) {
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Either kind of socket will do for a family, but both families must open: a machine that allows
// only IPv4 still sends the row to a namespace.
bool icmp_sockets_open() {
    return (opens(AF_INET, SOCK_DGRAM, IPPROTO_ICMP) || opens(AF_INET, SOCK_RAW, IPPROTO_ICMP)) &&
           (opens(AF_INET6, SOCK_DGRAM, IPPROTO_ICMPV6) ||
            opens(AF_INET6, SOCK_RAW, IPPROTO_ICMPV6));
}

// A new network namespace starts with its loopback down.
bool bring_loopback_up() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        // SIOCSIFFLAGS replaces the whole set of flags, so the current ones are read first and
        // IFF_UP is added to them.
        request.ifr_flags |= IFF_UP;
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return up;
}

// The namespace's own setting: the row's group (root of the namespace) may open ICMP sockets.
bool allow_own_group_to_ping() {
    std::ofstream range{"/proc/sys/net/ipv4/ping_group_range"};
    // The file takes a lowest and a highest group, so the same number twice allows that one group.
    range << ::getegid() << ' ' << ::getegid() << '\n';
    // The stream buffers the text, so a refusal by the kernel shows in its state only after the
    // flush.
    range.flush();
    return range.good();
}

// Being mapped to root gives the command the rights to change the new network namespace. The "--"
// ends unshare's own options, so the command's, such as --gtest_filter, pass through untouched.
std::vector<std::string> in_own_namespace(std::vector<std::string> command) {
    command.insert(command.begin(), {"unshare", "--user", "--map-root-user", "--net", "--"});
    return command;
}

// The row as "Suite.Name", the form --gtest_filter takes. It needs a running test:
// current_test_info() is null outside one.
std::string current_row() {
    const ::testing::TestInfo* row = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(row->test_suite_name()) + "." + row->name();
}

}  // namespace

bool sends_icmp_here() {
    if (std::getenv(INSIDE) != nullptr) {
        EXPECT_TRUE(bring_loopback_up()) << "cannot bring up the namespace's loopback";
        EXPECT_TRUE(allow_own_group_to_ping()) << "cannot set the namespace's ping_group_range";
        return true;
    }
    if (icmp_sockets_open())
        return true;

    // Running "true" first tells a namespace that cannot be made, which skips the row, from a row
    // that fails inside one.
    ChildProcess probe(in_own_namespace({"true"}));
    if (probe.wait_for_exit(ROW_LIMIT) != 0) {
        std::string refusal = probe.output();
        while (!refusal.empty() && std::isspace(static_cast<unsigned char>(refusal.back())))
            refusal.pop_back();
        std::replace(refusal.begin(), refusal.end(), '\n', ' ');
        // GTEST_SKIP returns from the function it stands in without a value, so it sits in a
        // lambda, and the bool is returned separately.
        [&] { GTEST_SKIP() << HOW_TO_GRANT << "; " << refusal; }();
        return false;
    }
    // The link is resolved here because in the child /proc/self/exe would name unshare instead of
    // the test program.
    ChildProcess row(in_own_namespace({std::filesystem::read_symlink("/proc/self/exe").string(),
                                       "--gtest_filter=" + current_row()}),
                     {{INSIDE, "1"}});
    const std::optional<int> status = row.wait_for_exit(ROW_LIMIT);
    const std::string output = row.output();
    // An empty status, from a row that ran out of time, also compares unequal to 0. A skipped row
    // exits with 0, so only its output tells it from a passed one.
    if (status != 0) {
        ADD_FAILURE() << "in its own user and network namespace the row "
                      << (status ? "failed" : "did not end in time") << ":\n"
                      << output;
    } else if (output.find("[  SKIPPED ]") != std::string::npos) {
        [&] { GTEST_SKIP() << "skipped in its own user and network namespace:\n" << output; }();
    }
    return false;
}

}  // namespace tolvane::testing
