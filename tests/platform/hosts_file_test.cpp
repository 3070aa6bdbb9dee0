#include "platform/hosts_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::platform {
namespace {

struct HostsCase {
    const char* name;  // of the case
    std::string text;
    std::string looked_up;
    std::vector<std::string> addresses;
};

void PrintTo(const HostsCase& c, std::ostream* out) {
    *out << c.name;
}

class HostsAddresses : public ::testing::TestWithParam<HostsCase> {};

TEST_P(HostsAddresses, AnswerAsTheResolverReadsTheFile) {
    std::vector<std::string> found;
    for (const auto& address : hosts_addresses(GetParam().text, GetParam().looked_up))
        found.push_back(address.to_string());
    EXPECT_EQ(found, GetParam().addresses);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostsAddresses,
    ::testing::Values(
        HostsCase{"FirstName", "192.0.2.1 a.test b.test\n", "a.test", {"192.0.2.1"}},
        HostsCase{"Alias", "192.0.2.1 a.test b.test c.test\n", "c.test", {"192.0.2.1"}},
        HostsCase{"CaseIgnored", "192.0.2.1 Host.TEST\n", "hOST.test", {"192.0.2.1"}},
        HostsCase{"EveryLineInOrder",
                  "2001:db8::1 a.test\n192.0.2.9 other.test\n192.0.2.1 a.test\n",
                  "a.test",
                  {"2001:db8::1", "192.0.2.1"}},
        HostsCase{"TabsCarriageReturnsAndLastLineUnended",
                  "\t192.0.2.1\ta.test\r\n  192.0.2.2 \t a.test\t\r",
                  "a.test",
                  {"192.0.2.1", "192.0.2.2"}},
        HostsCase{"CommentEndsTheLine",
                  "192.0.2.1 other.test# a.test\n#192.0.2.2 a.test\n",
                  "a.test",
                  {}},
        HostsCase{
            "CommentRightAfterTheName", "192.0.2.1 a.test#comment\n", "a.test", {"192.0.2.1"}},
        HostsCase{"AddressColumnIsNoName", "a.test 192.0.2.1\n", "a.test", {}},
        HostsCase{"UnreadableAddressGivesNone",
                  "192.0.2.300 a.test\n192.0.2 a.test\n192.0.2.1/24 a.test\nfe80::1%lo a.test\n",
                  "a.test",
                  {}},
        HostsCase{"PartOfANameIsNoMatch", "192.0.2.1 a.test.example b-a.test\n", "a.test", {}},
        HostsCase{"AddressAlone", "192.0.2.1\n192.0.2.2 \n", "192.0.2.1", {}},
        HostsCase{"EmptyText", "", "a.test", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvane::platform
