/*
 * Lists the interfaces of the running machine and checks the loopback entry and that no name
 * appears twice, as addresses of both families belong in one entry.
 */
#include "platform/interface_addresses.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvane::platform {
namespace {

TEST(InterfaceAddresses, LoopbackHasZeroLinkAddressAndBothFamilies) {
    const auto entries = list_interface_addresses();
    ASSERT_TRUE(entries) << entries.error();
    const auto lo = std::ranges::find(*entries, std::string("lo"), &InterfaceEntry::name);
    ASSERT_NE(lo, entries->end());
    EXPECT_EQ(lo->hardware_address, "00:00:00:00:00:00");
    std::vector<std::string> addresses;
    for (const auto& entry : lo->addresses) {
        // The netmask is optional, so it is checked before it is read below.
        ASSERT_TRUE(entry.netmask);
        addresses.push_back(entry.address.to_string() + " " + entry.netmask->to_string());
    }
    // The order counts as well: IPv4 comes first, and a further address on lo would fail the
    // comparison.
    EXPECT_EQ(addresses, (std::vector<std::string>{"127.0.0.1 255.0.0.0",
                                                   "::1 ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"}));
}

TEST(InterfaceAddresses, OneEntryPerName) {
    const auto entries = list_interface_addresses();
    ASSERT_TRUE(entries) << entries.error();
    for (const auto& entry : *entries) {
        EXPECT_EQ(std::ranges::count(*entries, entry.name, &InterfaceEntry::name), 1) << entry.name;
    }
}

}  // namespace
}  // namespace tolvane::platform
