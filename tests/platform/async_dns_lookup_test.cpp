#include "platform/async_dns_lookup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <optional>

#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/python_peer.hpp"
#include "support/scoped_env.hpp"
#include "support/wait.hpp"

namespace tolvane::platform {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The loopback responder as our only name server, with a long time-out so that only a
// cancellation can end a lookup of a name it never answers.
class AsyncDnsLookupTest : public ::testing::Test {
  protected:
    AsyncDnsLookupTest() {
        testing::write_file(dir_.path() / "hosts",
                            "192.0.2.77 fromhosts.test\n192.0.2.99 192.0.2.5 listed.localhost\n");
        conf_.name_servers = {asio::ip::make_address("127.0.0.1")};
        conf_.timeout_secs = 30;
        conf_.attempts = 1;
    }

    /// One lookup on a one-thread context, cancelled after `cancel_after` when given.
    AddressesResult look_up(const std::string& name,
                            std::optional<std::chrono::milliseconds> cancel_after = {}) {
        asio::io_context io;
        AsyncDnsLookup lookup(io.get_executor());
        asio::steady_timer canceller(io);
        std::optional<AddressesResult> result;
        asio::co_spawn(io, lookup.lookup(conf_, name, responder_.port()),
                       [&](std::exception_ptr, AddressesResult outcome) {
                           result = std::move(outcome);
                           // Ends a pending wait, which would otherwise keep the context busy
                           // until the timer expires although the result is in.
                           canceller.cancel();
                       });
        if (cancel_after) {
            canceller.expires_after(*cancel_after);
            canceller.async_wait([&](boost::system::error_code error) {
                // An error means the wait was aborted because the lookup had already finished, so
                // nothing is left to cancel.
                if (!error)
                    lookup.cancel();
            });
        }
        // Returns as soon as no work is left, so the full limit is spent only when a lookup hangs;
        // the result is then still empty and the throw fails the test.
        io.run_for(testing::WAIT_LIMIT);
        if (!result)
            throw std::runtime_error("the lookup did not finish in time");
        return std::move(*result);
    }

    testing::TempDir dir_;
    // c-ares takes the path of its hosts file from this variable. Declared after dir_, whose path
    // it needs.
    testing::ScopedEnv hosts_{"CARES_HOSTS", (dir_.path() / "hosts").string()};
    testing::PythonPeer responder_{testing::fixture_path("network/dns_responder.py")};
    ResolvConf conf_;
};

TEST_F(AsyncDnsLookupTest, AnswersFromTheHostsFileThenTheNameServer) {
    const auto from_server = look_up("answer.test");
    ASSERT_TRUE(from_server) << from_server.error();
    auto addresses = *from_server;
    // The IPv4 and IPv6 answers may arrive in either order. Asio sorts IPv4 before IPv6, which is
    // the order expected below.
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses, (std::vector{asio::ip::make_address("192.0.2.10"),
                                      asio::ip::make_address("2001:db8::10")}));

    const auto from_hosts = look_up("fromhosts.test");
    ASSERT_TRUE(from_hosts) << from_hosts.error();
    EXPECT_EQ(*from_hosts, std::vector{asio::ip::make_address("192.0.2.77")});

    EXPECT_FALSE(look_up("nx.test"));
    EXPECT_FALSE(look_up("empty.test"));
}

TEST_F(AsyncDnsLookupTest, AddressesAndLocalhostNamesNeedNoNameServer) {
    struct Case {
        std::string name;
        std::vector<std::string> addresses;  // none: the lookup fails
    };
    const std::vector<std::string> loopback = {"::1", "127.0.0.1"};
    for (const auto& [name, addresses] : std::vector<Case>{
             {"192.0.2.5", {"192.0.2.5"}},  // an address answers itself, whatever the file says
             {"localhost", loopback},
             {"sub.localhost", loopback},
             {"listed.localhost", {"192.0.2.99"}},  // the hosts file first
             {"notlocalhost", {}},
         }) {
        const auto result = look_up(name);
        std::vector<std::string> found;
        // A failure becomes an empty list, as the notlocalhost row expects. The list is not
        // sorted, so ::1 has to come before 127.0.0.1.
        for (const auto& address : result.value_or(std::vector<asio::ip::address>{}))
            found.push_back(address.to_string());
        EXPECT_EQ(found, addresses) << name;
    }
}

TEST_F(AsyncDnsLookupTest, ACancelledLookupEndsAtOnce) {
    const auto started = Clock::now();
    const auto result = look_up("silent.test", 300ms);
    const auto took = Clock::now() - started;
    EXPECT_EQ(result, std::unexpected(std::string(ares_strerror(ARES_ECANCELLED))));
    // The lower bound shows that the cancellation ended the lookup and not some earlier failure.
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 10s) << "the name server's 30 s time-out was waited for";
}

}  // namespace
}  // namespace tolvane::platform
