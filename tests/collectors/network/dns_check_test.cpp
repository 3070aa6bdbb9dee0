/*
 * Tests check_dns against a DNS responder on the loopback address, with the resolver configuration
 * and the hosts file taken from a temporary directory. The fixture writes both files, points
 * CARES_HOSTS at the second and starts the responder; check() then joins a configuration file with
 * the responder's port and blocks until there is an answer. Elapsed time serves as evidence of
 * which source was asked.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "collectors/network/connectivity.hpp"
#include "collectors/section_runtime.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/python_peer.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::collectors {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::PythonPeer;
using testing::ScopedEnv;
using testing::TempDir;

// A loopback DNS responder named by a resolv.conf of our own; the hosts file is ours too.
class DnsCheck : public ::testing::Test {
  protected:
    DnsCheck() {
        write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
        write("hosts", "192.0.2.77 fromhosts.test\n192.0.2.78 silent-but-listed.test\n");
    }

    void write(const std::string& name, const std::string& text) {
        testing::write_file(dir_.path() / name, text);
    }

    // `conf` is a file name inside the temporary directory and may name a file that does not
    // exist.
    bool check(const std::string& domain, const std::string& conf = "resolv.conf") {
        DnsSource source{.resolv_conf = dir_.path() / conf, .name_server_port = responder_.port()};
        auto checking = check_dns(domain, std::move(source));
        return block_on_section(std::move(checking));
    }

    // Must stay the first member: the initializer of `hosts_` builds its path from it. The hosts
    // file itself is written later, in the constructor body.
    TempDir dir_;
    ScopedEnv hosts_{"CARES_HOSTS", (dir_.path() / "hosts").string()};
    PythonPeer responder_{testing::fixture_path("network/dns_responder.py")};
};

TEST_F(DnsCheck, AnswerWithAddressesGivesTrue) {
    EXPECT_TRUE(check("answer.test"));
    EXPECT_TRUE(check("v4only.test"));
}

TEST_F(DnsCheck, NoAddressOrNameErrorGivesFalse) {
    EXPECT_FALSE(check("empty.test"));
    EXPECT_FALSE(check("nx.test"));
}

TEST_F(DnsCheck, SilentServerGivesFalseWithinTheConfiguredTimeOut) {
    const auto start = Clock::now();
    EXPECT_FALSE(check("silent.test"));
    const auto elapsed = Clock::now() - start;
    // The written configuration allows one attempt of 1 s; 900 ms leaves a little room below that.
    EXPECT_GE(elapsed, 900ms) << "the server was waited for";
    EXPECT_LT(elapsed, 3s);
}

TEST_F(DnsCheck, HostsFileAnswersFirst) {
    EXPECT_TRUE(check("fromhosts.test"));
    // The server never answers this name: only a hosts-file answer can come this fast.
    const auto start = Clock::now();
    EXPECT_TRUE(check("silent-but-listed.test"));
    EXPECT_LT(Clock::now() - start, 900ms) << "the name server was asked before the hosts file";
}

TEST_F(DnsCheck, HostsFileThatIsAFifoIsPassedOverForTheNameServer) {
    const auto fifo = dir_.path() / "hosts-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const ScopedEnv fifo_hosts("CARES_HOSTS", fifo.string());
    // Should the check open the FIFO and wait for a writer, one comes and goes at the bound, so
    // this test fails instead of hanging.
    const auto start = Clock::now();
    auto checked = std::async(std::launch::async, [&] { return check("answer.test"); });
    while (checked.wait_for(50ms) != std::future_status::ready) {
        // A non-blocking open for writing fails while nobody reads the FIFO, and closing -1 then
        // does nothing; with a reader waiting, the open and close give it end of file.
        if (Clock::now() - start >= 2s)
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
    EXPECT_LT(Clock::now() - start, 2s) << "the check waited on the hosts file";
    EXPECT_TRUE(checked.get());
}

TEST_F(DnsCheck, UnusableConfigurationGivesFalse) {
    write("no-server.conf", "search example.test\n");
    // The hosts file lists this name, so false shows that a usable configuration is required
    // before that file can answer.
    EXPECT_FALSE(check("fromhosts.test", "no-server.conf"));
    EXPECT_FALSE(check("fromhosts.test", "missing.conf"));
}

}  // namespace
}  // namespace tolvane::collectors
