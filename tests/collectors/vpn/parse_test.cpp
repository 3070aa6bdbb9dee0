/*
 * Checks the text rules of the VPN section on literal input, without running commands or reading
 * processes. They cover which interface names are tunnels, which route lines mention a given
 * tunnel, and which process names belong to AnyConnect. Tunnel names taken from an interface
 * listing are the kind of input that the route selection then searches for.
 */
#include "collectors/vpn/parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::collectors {
namespace {

using Texts = std::vector<std::string>;

// Only the start of the name matters, and case counts. Bare tun and even tunnel pass because no
// number is required, while xtun0 merely contains the prefix and fails.
TEST(IsTunnelName, AcceptsUtunAndTunPrefixesOnly) {
    const std::pair<std::string_view, bool> cases[] = {
        {"utun0", true},  {"utun12", true},   {"tun0", true},  {"tun", true},    {"utun", true},
        {"tunnel", true}, {"tu", false},      {"", false},     {"en0", false},   {"Utun0", false},
        {"TUN0", false},  {"bridge0", false}, {"gif0", false}, {"xtun0", false}, {"ipsec0", false},
    };
    for (const auto& [name, tunnel] : cases) {
        EXPECT_EQ(is_tunnel_name(name), tunnel) << name;
    }
}

// Blanks, tabs and line ends all separate names, and duplicates are kept: utun3 listed twice comes
// back twice.
TEST(ParseTunnelInterfaces, KeepsTunnelsInListingOrder) {
    const std::pair<std::string_view, Texts> cases[] = {
        {"lo0 gif0 stf0 en0 utun0 utun1 tun0 bridge0\n", {"utun0", "utun1", "tun0"}},
        {"  utun3\t\tutun3 \n en0\r\n", {"utun3", "utun3"}},
        {"lo0 en0 bridge0\n", {}},
        {"", {}},
    };
    for (const auto& [listing, tunnels] : cases) {
        EXPECT_EQ(parse_tunnel_interfaces(listing), tunnels) << listing;
    }
}

struct RoutesCase {
    std::string_view name;
    std::string_view table;
    Texts tunnels;
    Texts routes;
};

// A line is kept when a tunnel name occurs anywhere in it as plain text, so utun1 also selects a
// route through utun10. Only the ends are trimmed; the spacing between columns stays.
TEST(SelectVpnRoutes, KeepsEachLineNamingATunnelOnceTrimmed) {
    const RoutesCase cases[] = {
        {"substring match reaches longer names",
         "10/8   10.64.0.1   UGSc   utun10  \n",
         {"utun1"},
         {"10/8   10.64.0.1   UGSc   utun10"}},
        {"a line naming two tunnels comes once",
         "fe80::%utun0/64   fe80::1%utun0   UcI   utun0\n",
         {"utun0", "tun0"},
         {"fe80::%utun0/64   fe80::1%utun0   UcI   utun0"}},
        {"carriage returns and surrounding blanks go",
         "Routing tables\r\n\r\n  default   link#18   UCSIg   utun1  \r\n127   127.0.0.1   UCS   "
         "lo0\r\n",
         {"utun1"},
         {"default   link#18   UCSIg   utun1"}},
        {"tunnels that no route uses", "default   192.168.1.1   UGScg   en0\n", {"utun0"}, {}},
        {"no tunnels", "default   link#18   UCSIg   utun1\n", {}, {}},
        {"empty table", "", {"utun0"}, {}},
    };
    for (const RoutesCase& c : cases) {
        EXPECT_EQ(select_vpn_routes(c.table, c.tunnels), c.routes) << c.name;
    }
}

// The agent's name must be the whole text, so a path or an extra digit fails, while an app name
// may stand anywhere in it. Cisco AnyConnec, the 15 characters that Linux keeps as a short process
// name, is one letter too few.
TEST(IsAnyconnectProcessName, MatchesTheAgentExactlyAndTheAppsByContainedName) {
    const std::pair<std::string_view, bool> cases[] = {
        {"vpnagentd", true},
        {"vpnagentd2", false},
        {"/opt/cisco/anyconnect/bin/vpnagentd", false},
        {"VPNAGENTD", false},
        {"Cisco AnyConnect Secure Mobility Client", true},
        {"Helper for Cisco AnyConnect", true},
        {"Cisco Secure Client - Notification", true},
        {"Cisco AnyConnec", false},
        {"cisco secure client", false},
        {"", false},
    };
    for (const auto& [name, matches] : cases) {
        EXPECT_EQ(is_anyconnect_process_name(name), matches) << name;
    }
}

}  // namespace
}  // namespace tolvane::collectors
