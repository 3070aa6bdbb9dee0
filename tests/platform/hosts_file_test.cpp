/*
 * Checks which addresses a hosts file gives for a name, with glibc's reading of the file as the
 * model. Each table row holds a file text, a name and the addresses expected, and runs through two
 * tests: once with the normal line limit and once with several tight limits that move the places
 * where reads split the text. The plain fixture at the end covers what the table cannot: an
 * overlong line and a file of more than 20 MiB.
 */
#include "platform/hosts_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::platform {
namespace {

using namespace std::string_literals;

struct HostsCase {
    const char* name;  // of the case
    std::string text;
    std::string looked_up;
    std::vector<std::string> addresses;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const HostsCase& c, std::ostream* out) {
    *out << c.name;
}

class HostsAddresses : public ::testing::TestWithParam<HostsCase> {
  protected:
    std::vector<std::string> found(std::size_t line_limit = HOSTS_LINE_LIMIT) {
        const auto path = dir_.path() / "hosts";
        testing::write_file(path, GetParam().text);
        const auto addresses = hosts_file_addresses(path, GetParam().looked_up, line_limit);
        std::vector<std::string> found;
        // value() throws when the file could not be read, so a failed read cannot pass as an empty
        // answer.
        for (const auto& address : addresses.value())
            found.push_back(address.to_string());
        return found;
    }

    testing::TempDir dir_;
};

TEST_P(HostsAddresses, AnswerAsGlibcReadsTheFile) {
    EXPECT_EQ(found(), GetParam().addresses);
}

TEST_P(HostsAddresses, AnswerAlikeWhereverTheLinesFallAgainstTheReads) {
    std::size_t longest = 0;
    std::size_t start = 0;
    // An unended last line counts too: its end is the text size, which puts start one past it and
    // ends the loop. An empty text gives a longest line of 0.
    for (const auto& text = GetParam().text; start <= text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    // Starts at the longest line, since a smaller limit would pass that line over and change the
    // answer.
    for (std::size_t limit = longest; limit < longest + 8; ++limit)
        EXPECT_EQ(found(limit), GetParam().addresses) << limit;
}

// In CaseOfOtherBytesKept the file holds the capital as c3 89 and a one-byte form e9, while the
// name has c3 a9, so neither matches. UnreadableAddressGivesNone tries an octet above 255, three
// parts, a prefix length and a named scope. Texts with a NUL need the s suffix, or they would end
// there. The case names become part of the test names, so they must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostsAddresses,
    ::testing::Values(
        HostsCase{"FirstName", "192.0.2.1 a.test b.test\n", "a.test", {"192.0.2.1"}},
        HostsCase{"Alias", "192.0.2.1 a.test b.test c.test\n", "c.test", {"192.0.2.1"}},
        HostsCase{"CaseIgnored", "192.0.2.1 Host.TEST\n", "hOST.test", {"192.0.2.1"}},
        // Only ASCII letters fold: glibc compares other bytes as they are.
        HostsCase{"CaseOfOtherBytesKept",
                  "192.0.2.1 \xc3\x89t\xc3\xa9.test \xe9t\xe9.test\n",
                  "\xc3\xa9t\xc3\xa9.test",
                  {}},
        HostsCase{"EveryLineInOrder",
                  "2001:db8::1 a.test\n192.0.2.9 other.test\n192.0.2.1 a.test\n",
                  "a.test",
                  {"2001:db8::1", "192.0.2.1"}},
        HostsCase{"TabsCarriageReturnsAndLastLineUnended",
                  "\t192.0.2.1\ta.test\r\n  192.0.2.2 \t a.test\t\r\v\f192.0.2.3 b.test",
                  "a.test",
                  {"192.0.2.1", "192.0.2.2"}},
        HostsCase{"CommentEndsTheLine",
                  "192.0.2.1 other.test# a.test\n#192.0.2.2 a.test\n",
                  "a.test",
                  {}},
        HostsCase{
            "CommentRightAfterTheName", "192.0.2.1 a.test#comment\n", "a.test", {"192.0.2.1"}},
        // glibc reads each line as a C string: a NUL ends its text, the next line is read on.
        HostsCase{"NulEndsTheLine",
                  "127.0.0.5 nul\0name\n127.0.0.6 x\0 name\n127.0.0.7 name\n"s,
                  "name",
                  {"127.0.0.7"}},
        HostsCase{"NameBeforeANul", "127.0.0.5 nul\0name\n"s, "nul", {"127.0.0.5"}},
        HostsCase{"AddressColumnIsNoName", "a.test 192.0.2.1\n", "a.test", {}},
        HostsCase{"UnreadableAddressGivesNone",
                  "192.0.2.300 a.test\n192.0.2 a.test\n192.0.2.1/24 a.test\nfe80::1%lo a.test\n",
                  "a.test",
                  {}},
        HostsCase{"PartOfANameIsNoMatch", "192.0.2.1 a.test.example b-a.test\n", "a.test", {}},
        HostsCase{"AddressAlone", "192.0.2.1\n192.0.2.2 \n", "192.0.2.1", {}},
        HostsCase{"EmptyText", "", "a.test", {}}),
    [](const auto& info) { return std::string(info.param.name); });

class HostsFile : public ::testing::Test {
  protected:
    testing::TempDir dir_;
    // Built from dir_, so it has to stay declared after it.
    std::filesystem::path path_ = dir_.path() / "hosts";
};

TEST_F(HostsFile, ALineOverTheLimitIsPassedOverAndTheRestRead) {
    // The line is 17 characters over the limit, with the name near its start. A reader that cut
    // the line short instead of passing over it would also return 192.0.2.1.
    const std::string long_line = "192.0.2.1 a.test " + std::string(HOSTS_LINE_LIMIT, 'x') + "\n";
    testing::write_file(path_, long_line + "192.0.2.2 a.test\n");
    const auto found = hosts_file_addresses(path_, "a.test");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, std::vector{boost::asio::ip::make_address("192.0.2.2")});
}

TEST_F(HostsFile, AFileBeyondAnyWholeReadIsReadToItsLastLine) {
    // Past 16 MiB, where the file used to be read whole or not at all.
    std::string text;
    // The current size serves as a number that makes each name different. The name looked up
    // stands on the last line, so stopping early would miss it.
    while (text.size() < (20u << 20))
        text += "0.0.0.0 blocked-" + std::to_string(text.size()) + ".example\n";
    testing::write_file(path_, text + "192.0.2.3 last.test\n");
    EXPECT_EQ(hosts_file_addresses(path_, "last.test"),
              std::vector{boost::asio::ip::make_address("192.0.2.3")});
}

}  // namespace
}  // namespace tolvane::platform
