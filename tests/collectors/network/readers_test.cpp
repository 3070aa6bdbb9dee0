/*
 * Tests the readers that turn macOS command output, resolver files and interface entries into
 * network records. Fixture tests put fake commands first on PATH and point them at a temporary
 * directory: record() or record_sample() stores the output, then a reader runs the command and
 * parses it. Other tests hand text straight to the parsers, and one asks the machine itself. A
 * failed source is expected to yield an absent value or an empty list, not an exception.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "collectors/network/macos.hpp"
#include "support/fixtures.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::collectors {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::ScopedEnv;
using testing::ScopedPathPrefix;
using testing::TempDir;

fs::path fixtures() {
    return testing::fixture_path("network");
}

// Fake `networksetup`, `route` and `airport` first on PATH, printing what each test records.
class FakeCommands : public ::testing::Test {
  protected:
    // The file name is the command and its arguments joined by underscores, such as "airport_-I"
    // for `airport -I`. A command without a recording counts as failed, which several tests rely
    // on.
    void record(const std::string& command_and_args, const std::string& output) {
        std::ofstream(recordings_.path() / command_and_args) << output;
    }
    void record_sample(const std::string& command_and_args) {
        fs::copy_file(fixtures() / "outputs" / command_and_args,
                      recordings_.path() / command_and_args);
    }
    // read_wifi_info() takes the program's path as an argument, so PATH alone does not redirect
    // it.
    std::string airport() const { return (fixtures() / "bin" / "airport").string(); }

    TempDir recordings_;
    ScopedPathPrefix path_{(fixtures() / "bin").string()};
    ScopedEnv output_dir_{"FAKE_OUTPUT_DIR", recordings_.path().string()};
};

TEST_F(FakeCommands, WifiDeviceIsTheFirstDeviceAfterAWifiPortLine) {
    record_sample("networksetup_-listallhardwareports");
    EXPECT_TRUE(is_wifi_device("en0"));
    EXPECT_FALSE(is_wifi_device("en1"));
    EXPECT_FALSE(is_wifi_device("bridge0"));
}

TEST_F(FakeCommands, WifiDeviceIsFalseWhenNetworksetupFails) {
    EXPECT_FALSE(is_wifi_device("en0"));
}

struct PortsCase {
    std::string name;
    std::string output;
    std::string device;
    bool wifi;
};

class HardwarePorts : public ::testing::TestWithParam<PortsCase> {};

TEST_P(HardwarePorts, ScanFollowsPortBlocks) {
    EXPECT_EQ(hardware_ports_list_wifi_device(GetParam().output, GetParam().device),
              GetParam().wifi);
}

// The cases fix the scan's rules: a port line naming Wi-Fi or AirPort opens a block, other lines
// leave it open, and the first unindented Device line decides it. In "OnlyFirstDeviceLineCounts",
// en0 uses up the block and en2 no longer matches. The device is compared with the end of the
// line, so "n10" matches "Device: en10". A Device line that itself names Wi-Fi needs no port line
// before it.
INSTANTIATE_TEST_SUITE_P(
    Outputs, HardwarePorts,
    ::testing::Values(
        PortsCase{"WifiPort", "Hardware Port: Wi-Fi\nDevice: en0\n", "en0", true},
        PortsCase{"WifiPortOtherDevice", "Hardware Port: Wi-Fi\nDevice: en0\n", "en1", false},
        PortsCase{"EthernetPort", "Hardware Port: Ethernet\nDevice: en0\n", "en0", false},
        PortsCase{"AirPortPort", "Hardware Port: AirPort\r\nDevice: en1\r\n", "en1", true},
        PortsCase{"ThunderboltBridge",
                  "Hardware Port: Wi-Fi\nDevice: en0\n\nHardware Port: Thunderbolt Bridge\nDevice: "
                  "en1\n",
                  "en1", false},
        PortsCase{"OnlyFirstDeviceLineCounts", "Hardware Port: Wi-Fi\nDevice: en0\nDevice: en2\n",
                  "en2", false},
        PortsCase{"OtherLinesKeepTheBlockOpen",
                  "Hardware Port: Wi-Fi\nEthernet Address: x\nDevice: en3\n", "en3", true},
        PortsCase{"IndentedDeviceLineDoesNotCount", "Hardware Port: Wi-Fi\n  Device: en0\n", "en0",
                  false},
        PortsCase{"EndOfLineComparison", "Hardware Port: Wi-Fi\nDevice: en10\n", "n10", true},
        PortsCase{"DeviceLineNamingWifiOpensItsOwnBlock", "Device: Wi-Fi en4\n", "en4", true}),
    [](const auto& info) { return info.param.name; });

TEST_F(FakeCommands, GatewaysComeFromRouteAsPrinted) {
    record_sample("route_-n_get_default");
    record_sample("route_-n_get_-inet6_default");
    EXPECT_EQ(read_default_gateway_v4(), "192.168.1.1");
    // The zone suffix stays in the reported gateway, although ping_gateway() refuses such a text,
    // as its own tests show.
    EXPECT_EQ(read_default_gateway_v6(), "fe80::1%en0");
}

TEST_F(FakeCommands, GatewayAbsentWhenRouteFailsOrPrintsNoGateway) {
    EXPECT_EQ(read_default_gateway_v4(), std::nullopt);
    // A gateway line holding only blanks counts as no gateway.
    record("route_-n_get_-inet6_default", "   route to: ::\n    gateway:   \n  interface: en0\n");
    EXPECT_EQ(read_default_gateway_v6(), std::nullopt);
}

TEST(RouteGateway, FirstNonEmptyGatewayLineWins) {
    EXPECT_EQ(parse_route_gateway("gateway:\n  gateway: 10.0.0.1 \r\ngateway: 10.0.0.2\n"),
              "10.0.0.1");
    EXPECT_EQ(parse_route_gateway("gateway 10.0.0.1\n"), std::nullopt);
}

std::vector<NetworkInterface> wifi_interfaces(std::vector<std::string> names) {
    std::vector<NetworkInterface> interfaces;
    for (auto& name : names)
        interfaces.push_back({.name = std::move(name), .is_wifi = true});
    return interfaces;
}

TEST_F(FakeCommands, WifiInfoFromAirportOfTheFirstWifiInterface) {
    record_sample("airport_-I");
    auto interfaces = wifi_interfaces({"bridge0", "en0", "en1"});
    // bridge0 comes first but is not flagged, so the choice falls on en0; en1 is flagged too but
    // comes later.
    interfaces[0].is_wifi = false;
    const auto wifi = read_wifi_info(interfaces, airport());
    ASSERT_TRUE(wifi);
    EXPECT_EQ(wifi->interface, "en0");
    EXPECT_EQ(wifi->ssid, "Office");
    EXPECT_EQ(wifi->bssid, "0a:1b:2c:3d:4e:5f");
    // The channel text is passed on as printed, so "36,80" is not converted to a frequency.
    EXPECT_EQ(wifi->frequency, "36,80");
    EXPECT_EQ(wifi->signal_dbm, -61);
    EXPECT_EQ(wifi->bitrate, "866 MBit/s");
    EXPECT_EQ(wifi->security, "wpa2-psk");
}

TEST_F(FakeCommands, WifiInfoAbsentWithoutWifiInterfaceOrAirport) {
    record_sample("airport_-I");
    EXPECT_EQ(read_wifi_info({{.name = "en0"}}, airport()), std::nullopt);
    EXPECT_EQ(read_wifi_info(wifi_interfaces({"en0"}), "/nonexistent/airport"), std::nullopt);
}

TEST_F(FakeCommands, WifiInfoWithOnlyTheInterfaceWhenNoLineIsKnown) {
    record("airport_-I", "AirPort: Off\n");
    // A program that ran but printed nothing usable still gives a record, unlike the absent one of
    // the test above.
    const auto wifi = read_wifi_info(wifi_interfaces({"en0"}), airport());
    ASSERT_TRUE(wifi);
    EXPECT_EQ(wifi->interface, "en0");
    EXPECT_FALSE(wifi->ssid || wifi->bssid || wifi->frequency || wifi->signal_dbm ||
                 wifi->bitrate || wifi->security);
}

TEST(AirportInfo, FieldRules) {
    // The repeated lines test replacement as well as parsing: +12 gives way to the smallest 32-bit
    // value, and channel 1 to 6.
    const auto info = parse_airport_info("en0",
                                         "  SSID:\n  agrCtlRSSI: +12\n  agrCtlRSSI: -2147483648\n"
                                         "  channel: 1\n  channel: 6\n");
    EXPECT_EQ(info.ssid, "") << "an empty value is a text, not null";
    EXPECT_EQ(info.signal_dbm, INT32_MIN);
    EXPECT_EQ(info.frequency, "6") << "a later line replaces an earlier one";
    // 2147483648 is one above the largest 32-bit signed value. The other texts show that the whole
    // value must be a decimal number, with at most one sign directly before it.
    for (const auto* rssi : {"2147483648", "-61dBm", "+-5", "", "- 5", "0x10"}) {
        EXPECT_EQ(parse_airport_info("en0", std::string("agrCtlRSSI: ") + rssi).signal_dbm,
                  std::nullopt)
            << rssi;
    }
    EXPECT_EQ(parse_airport_info("en0", "agrCtlRSSI: +7").signal_dbm, 7);
}

struct DnsCase {
    std::string file;
    std::vector<std::string> resolvers;
    std::vector<std::string> search;
};

class DnsSettings : public ::testing::TestWithParam<DnsCase> {};

TEST_P(DnsSettings, ResolversAndSearchDomains) {
    const auto path = fixtures() / "resolv" / GetParam().file;
    EXPECT_EQ(read_dns_resolvers(path), GetParam().resolvers);
    EXPECT_EQ(read_dns_search_domains(path), GetParam().search);
}

// The last four cases expect two empty lists, so the result does not tell a missing file from an
// unusable one.
INSTANTIATE_TEST_SUITE_P(Files, DnsSettings,
                         ::testing::Values(DnsCase{"macos.conf",
                                                   {"192.168.1.1", "fe80::1", "2001:db8::53"},
                                                   {"corp.example.com", "lab.example.com"}},
                                           DnsCase{"last_search_wins.conf",
                                                   {"10.0.0.1"},
                                                   {"third.example", "fourth.example"}},
                                           DnsCase{"search_without_nameserver.conf", {}, {}},
                                           DnsCase{"malformed_search.conf", {}, {}},
                                           DnsCase{"not_utf8.conf", {}, {}},
                                           DnsCase{"missing.conf", {}, {}}),
                         [](const auto& info) {
                             // Cuts at the first dot and removes underscores:
                             // "last_search_wins.conf" becomes "lastsearchwins".
                             auto name = info.param.file.substr(0, info.param.file.find('.'));
                             std::erase(name, '_');
                             return name;
                         });

// Builds an interface address from text; `make_address` throws on malformed text. A null mask
// stays absent, which the reader turns into a default prefix length.
platform::InterfaceAddress address(const std::string& text, std::optional<std::string> mask) {
    return {.address = boost::asio::ip::make_address(text),
            .netmask = mask ? std::optional(boost::asio::ip::make_address(*mask)) : std::nullopt};
}

TEST_F(FakeCommands, InterfaceRecordsFromEntries) {
    record_sample("networksetup_-listallhardwareports");
    // The entries are out of order and en10 appears twice, so sorting and merging by name are both
    // tested.
    const std::vector<platform::InterfaceEntry> entries{
        {.name = "lo0",
         .hardware_address = "00:00:00:00:00:00",
         .addresses = {address("127.0.0.1", "255.0.0.0"),
                       address("::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")}},
        {.name = "en2", .hardware_address = "0a:1b:2c:3d:4e:61"},
        {.name = "en10",
         .addresses = {address("10.1.2.3", std::nullopt), address("fd00::5", std::nullopt),
                       address("10.1.2.4", "255.0.255.0")}},
        {.name = "bridge0", .addresses = {address("192.168.4.9", "255.255.252.0")}},
        {.name = "en0",
         .hardware_address = "0a:1b:2c:3d:4e:5f",
         .addresses = {address("2001:db8:0:0:1:0:0:1", "ffff:ffff:ffff:ffff::")}},
        {.name = "en10", .addresses = {address("10.9.9.9", "255.255.255.255")}},
    };
    const auto interfaces = interfaces_from_entries(entries);
    std::vector<std::string> names;
    for (const auto& record : interfaces)
        names.push_back(record.name);
    // Names sort as text, which puts en10 before en2. This is an ASSERT because the indexes below
    // depend on it.
    ASSERT_EQ(names, (std::vector<std::string>{"bridge0", "en0", "en10", "en2", "lo0"}));

    EXPECT_EQ(interfaces[0].ipv4_addresses, std::vector<std::string>{"192.168.4.9/22"});
    EXPECT_FALSE(interfaces[0].is_wifi) << "only names beginning with en are tested";
    EXPECT_TRUE(interfaces[1].is_wifi);
    EXPECT_EQ(interfaces[1].mac, "0a:1b:2c:3d:4e:5f");
    // The address has two zero runs of equal length; only the first is shortened to "::".
    EXPECT_EQ(interfaces[1].ipv6_addresses, std::vector<std::string>{"2001:db8::1:0:0:1/64"});
    EXPECT_EQ(interfaces[2].ipv4_addresses,
              (std::vector<std::string>{"10.1.2.3/24", "10.1.2.4/16", "10.9.9.9/32"}));
    EXPECT_EQ(interfaces[2].ipv6_addresses, std::vector<std::string>{"fd00::5/64"});
    EXPECT_EQ(interfaces[2].mac, std::nullopt);
    EXPECT_FALSE(interfaces[2].is_wifi);
    EXPECT_EQ(interfaces[3].mac, "0a:1b:2c:3d:4e:61") << "a link without addresses is listed";
    EXPECT_TRUE(interfaces[3].ipv4_addresses.empty() && interfaces[3].ipv6_addresses.empty());
    const auto& lo = interfaces[4];
    EXPECT_TRUE(lo.is_loopback);
    EXPECT_FALSE(lo.is_wifi);
    // An all-zero hardware address is reported as absent.
    EXPECT_EQ(lo.mac, std::nullopt);
    EXPECT_EQ(lo.ipv4_addresses, std::vector<std::string>{"127.0.0.1/8"});
    EXPECT_EQ(lo.ipv6_addresses, std::vector<std::string>{"::1/128"});
    for (const auto& record : interfaces) {
        // The entries above set neither a state nor an MTU, yet each record says UP and leaves the
        // MTU null.
        EXPECT_EQ(record.state, "UP");
        EXPECT_EQ(record.mtu, std::nullopt);
    }
}

TEST(InterfaceRecords, FailedListGivesNoInterfacesAndOneWarning) {
    LogCapture capture;
    const auto interfaces = interfaces_from_entries(
        std::unexpected("Failed to execute `getifaddrs`. Received error code `-1`"));
    EXPECT_TRUE(interfaces.empty());
    const auto records = capture.records();
    // Stops here on any other count, so that `records[0]` below exists.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find(" WARN  tolvane_diagnostic_lib::collectors::network::macos] "
                              "network/macos: failed to list interfaces: Failed to execute "
                              "`getifaddrs`. Received error code `-1`"),
              std::string::npos)
        << records[0];
}

TEST(InterfaceRecords, ThisMachineListsLoopbackSortedByName) {
    const auto interfaces = list_interfaces();
    const auto lo = std::ranges::find(interfaces, std::string("lo"), &NetworkInterface::name);
    ASSERT_NE(lo, interfaces.end());
    EXPECT_EQ(lo->mac, std::nullopt);
    EXPECT_EQ(lo->ipv4_addresses, std::vector<std::string>{"127.0.0.1/8"});
    // Needs IPv6 enabled on the loopback interface of the machine that runs the test.
    EXPECT_EQ(lo->ipv6_addresses, std::vector<std::string>{"::1/128"});
    EXPECT_FALSE(lo->is_loopback) << "only lo0 is the loopback by name";
    EXPECT_TRUE(std::ranges::is_sorted(interfaces, {}, &NetworkInterface::name));
}

}  // namespace
}  // namespace tolvane::collectors
