/*
 * Checks the resolv.conf reader in two ways. A table of fixture files goes through
 * read_resolv_conf, which yields either the settings or an error, and short texts built in place
 * go through parse_resolv_conf to probe single rules. Those rules cover address syntax, label
 * length and inline comments.
 */
#include "platform/resolv_conf.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/fixtures.hpp"

namespace tolvane::platform {
namespace {

std::filesystem::path fixture(const std::string& name) {
    return testing::fixture_path("network/resolv") / name;
}

// The defaults are the values expected when a case names no numbers: ndots 1, timeout 5 and
// attempts 2. When ok is false, the remaining fields are not compared.
struct ReadCase {
    std::string file;
    bool ok;
    std::vector<std::string> name_servers;
    std::vector<std::string> search;
    unsigned ndots = 1, timeout_secs = 5, attempts = 2;
};

class ResolvConfRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ResolvConfRead, ReadsOrFailsAsResolvConfDoes) {
    const auto& expected = GetParam();
    const auto conf = read_resolv_conf(fixture(expected.file));
    // The message asks for an error only if there is no value, since this check also fails when a
    // file unexpectedly parses.
    ASSERT_EQ(conf.has_value(), expected.ok) << (conf ? "" : conf.error());
    if (!conf)
        return;
    std::vector<std::string> servers;
    // Addresses are compared as text, so the table can list them as plain strings.
    for (const auto& address : conf->name_servers)
        servers.push_back(address.to_string());
    EXPECT_EQ(servers, expected.name_servers);
    EXPECT_EQ(conf->search, expected.search);
    EXPECT_EQ(conf->ndots, expected.ndots);
    EXPECT_EQ(conf->timeout_secs, expected.timeout_secs);
    EXPECT_EQ(conf->attempts, expected.attempts);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ResolvConfRead,
    ::testing::Values(
        ReadCase{"macos.conf",
                 true,
                 {"192.168.1.1", "fe80::1", "2001:db8::53"},
                 {"corp.example.com.", "lab.example.com"},
                 2,
                 1,
                 3},
        ReadCase{"crlf.conf", true, {"10.0.0.1"}, {"corp.example.com"}},
        ReadCase{"last_search_wins.conf", true, {"10.0.0.1"}, {"third.example", "fourth.example."}},
        ReadCase{"domain_last.conf", true, {"10.0.0.1"}, {"single.example"}},
        ReadCase{"huge_options.conf", true, {"10.0.0.1"}, {}, 15, 30, 5},
        ReadCase{"zero_options.conf", true, {"10.0.0.1"}, {}, 0, 1, 1},
        ReadCase{"search_without_nameserver.conf", false}, ReadCase{"malformed_search.conf", false},
        ReadCase{"malformed_nameserver.conf", false}, ReadCase{"bad_option.conf", false},
        ReadCase{"not_utf8.conf", false}, ReadCase{"empty.conf", false},
        ReadCase{"missing.conf", false}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique. "last_search_wins.conf" becomes "lastsearchwins", so two files that differ just
        // in underscores or extension would clash.
        auto name = info.param.file.substr(0, info.param.file.find('.'));
        std::erase(name, '_');
        return name;
    });

TEST(ResolvConfParse, RejectsNameServerLinesThatAreNotOneAddress) {
    for (const auto* text :
         {"nameserver\n", "nameserver 10.0.0.1 10.0.0.2\n", "nameserver 10.0.0.1%eth0\n",
          "nameserver fe80::1%\n", "nameserver example.com\n", "domain a.example b.example\n"}) {
        // A valid server line comes first, so a failure must stem from the added line and not from
        // a lack of servers.
        EXPECT_FALSE(parse_resolv_conf(std::string("nameserver 10.0.0.9\n") + text).has_value())
            << text;
    }
}

TEST(ResolvConfParse, AcceptsLongestLegalNamesOnly) {
    // A DNS label may have at most 63 bytes. The extra "a" below makes 64, which must be refused.
    const std::string label63(63, 'a');
    EXPECT_TRUE(parse_resolv_conf("nameserver 10.0.0.1\nsearch " + label63 + ".example\n"));
    EXPECT_FALSE(parse_resolv_conf("nameserver 10.0.0.1\nsearch a" + label63 + ".example\n"));
    EXPECT_FALSE(parse_resolv_conf("nameserver 10.0.0.1\nsearch .example\n"));
    EXPECT_FALSE(parse_resolv_conf("nameserver 10.0.0.1\nsearch exa$mple.com\n"));
}

TEST(ResolvConfParse, AnInlineCommentEndsTheLine) {
    for (const auto* mark : {";", "#"}) {
        const auto conf = parse_resolv_conf(
            fmt::format("nameserver 192.0.2.1 {0} office DNS\nnameserver 192.0.2.2{0}second\n"
                        "search a.example b.example {0} office\n",
                        mark));
        ASSERT_TRUE(conf) << mark << ": " << conf.error();
        EXPECT_EQ(conf->name_servers, (std::vector{boost::asio::ip::make_address("192.0.2.1"),
                                                   boost::asio::ip::make_address("192.0.2.2")}))
            << mark;
        EXPECT_EQ(conf->search, (std::vector<std::string>{"a.example", "b.example"})) << mark;
    }
}

}  // namespace
}  // namespace tolvane::platform
