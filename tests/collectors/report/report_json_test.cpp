/*
 * Checks the two JSON renderings of a DiagnosticReport: serialize_report, which gives text with
 * members in a set order, and report_to_json_value, whose value json::write prints with keys
 * ascending. A default report is compared with two literal texts, while full_report supplies a
 * filled one with awkward values (quotes, control characters, NaN, infinity, absent optionals)
 * that the other tests look up by JSON pointer. Order checks parse with ordered_json, because the
 * plain nlohmann type sorts its keys and would hide the order in the text. Value checks parse with
 * the plain type, where order plays no part.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "collectors/report.hpp"
#include "json/writer.hpp"

namespace tolvane::collectors {
namespace {

using Json = nlohmann::json;
using nlohmann::ordered_json;

// JSON has no number for NaN or infinity; the disk cases further down expect both to be written as
// null.
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();

// Builds an installed agent whose service_state follows `running`: the text "running" when true,
// no value when false. full_report asks for one of each, so both a text and a null pass through
// the two forms.
AgentStatus agent(std::string name, bool running) {
    return {.name = std::move(name),
            .installed = true,
            .running = running,
            .service_state = running ? std::optional<std::string>("running") : std::nullopt,
            .version = "5.8.1",
            .details = std::nullopt};
}

// Returned by value, so a test can change its copy freely. The key test reaches list records
// through index 0, so the lists it visits need at least one element here. Other tests repeat
// values from this report literally, such as 931.32, -67 and 1500; change them in both places.
DiagnosticReport full_report() {
    DiagnosticReport report;
    report.system = {.hostname = "Jörg’s MacBook Pro",
                     .os_name = "macOS",
                     .os_version = "14.5",
                     .os_id = "macos",
                     .kernel = "23.5.0",
                     .architecture = "arm64",
                     .uptime_secs = 372615};
    // The member is class_ because `class` is a C++ keyword. The written key must still be
    // "class", without the underscore.
    report.hardware.pci_devices = {{.slot = "0000:00:02.0",
                                    .class_ = "VGA compatible controller",
                                    .vendor = "Intel Corporation",
                                    .device = "UHD Graphics 620",
                                    .vendor_id = "8086",
                                    .device_id = "5917",
                                    .driver = "i915",
                                    .subsystem = std::nullopt}};
    // Bus, device and ids are texts, so leading zeros as in "001" and "05ac" are kept.
    report.hardware.usb_devices = {{.bus = "001",
                                    .device = "003",
                                    .vendor_id = "05ac",
                                    .product_id = "8406",
                                    .name = "Card Reader"}};
    report.hardware.cpu = {.model = "Apple M2", .cores = 8, .threads = 8, .frequency_mhz = 3504};
    // The figures agree (9123 + 7261 = 16384), but nothing here checks the sum; the tests look at
    // how each number is written.
    report.hardware.memory = {.total_mb = 16384,
                              .used_mb = 9123,
                              .available_mb = 7261,
                              .swap_total_mb = 2048,
                              .swap_used_mb = 512};
    // The first disk has finite sizes: 5.0 shows whether a whole number keeps its ".0", and 931.32
    // whether a fraction stays short. The second has an infinite and a NaN size, both expected as
    // null, and quotes in its mount point. The cases address the disks as /hardware/disks/0 and
    // /1, so their order matters.
    report.hardware.disks = {{.name = "disk3s1",
                              .mount_point = "/",
                              .fs_type = "apfs",
                              .total_gb = 931.32,
                              .used_gb = 5.0,
                              .available_gb = 926.32},
                             {.name = "disk4s1",
                              .mount_point = "/Volumes/Backup \"old\"",
                              .fs_type = "hfs",
                              .total_gb = INFINITE,
                              .used_gb = NOT_A_NUMBER,
                              .available_gb = 0.0}};
    // en0 has a MAC and an MTU, lo0 has neither, which gives the cases an "mtu" of 1500 at index 0
    // and of null at index 1. lo0 also has an empty address list beside filled ones.
    report.network.interfaces = {{.name = "en0",
                                  .mac = "a4:83:e7:12:34:56",
                                  .ipv4_addresses = {"192.168.1.23"},
                                  .ipv6_addresses = {"fe80::1c2b:3aff:fe4d:5e6f"},
                                  .state = "up",
                                  .is_wifi = true,
                                  .is_loopback = false,
                                  .mtu = 1500},
                                 {.name = "lo0",
                                  .mac = std::nullopt,
                                  .ipv4_addresses = {"127.0.0.1"},
                                  .ipv6_addresses = {},
                                  .state = "up",
                                  .is_wifi = false,
                                  .is_loopback = true,
                                  .mtu = std::nullopt}};
    // network.wifi is optional as a whole, and some of its members are optional too; the cases
    // reset both kinds. The SSID holds one backslash, doubled here for C++, and JSON must double
    // it again in the written text.
    report.network.wifi = WifiInfo{.interface = "en0",
                                   .ssid = "Office \\ Guest",
                                   .bssid = "10:20:30:40:50:60",
                                   .frequency = "5 GHz",
                                   .signal_dbm = -67,
                                   .bitrate = std::nullopt,
                                   .security = "WPA2 Personal"};
    report.network.dns_resolvers = {"192.168.1.1", "1.1.1.1"};
    report.network.dns_search_domains = {"corp.example.com"};
    report.network.default_gateway = "192.168.1.1";
    report.network.default_gateway_v6 = std::nullopt;
    // can_ping_gateway_v6 has three states: true, false and absent. It is false here, unlike the
    // default report, where it has no value and is written as null, so the two can be told apart.
    report.network.connectivity = {.can_ping_gateway_v4 = true,
                                   .can_ping_gateway_v6 = false,
                                   .can_resolve_dns = true,
                                   .can_reach_http = true,
                                   .http_target = "http://probe.example.com/generate_204",
                                   .dns_test_domain = "example.com"};
    // An empty text and an absent one differ: pci_slot is "" while driver has no value. The
    // literals for the empty report show the first kind as "" and the second as null.
    report.video.gpus = {{.name = "Apple M2",
                          .pci_slot = "",
                          .vendor_id = "106b",
                          .device_id = "",
                          .driver = std::nullopt,
                          .driver_info = {"Metal 3", "Cores: 10"}}};
    // The logs gather characters that JSON must escape: newline, tab, quotes, carriage return and
    // a control character. \x01 stands last because a C++ hex escape also swallows any hex digits
    // that follow it. The counts are set by hand, not derived from the lists.
    report.services = {.units = {{.name = "com.apple.cupsd",
                                  .status = "running",
                                  .description = "CUPS",
                                  .scope = "system"}},
                       .failed_units = {{.name = "com.example.agent",
                                         .status = "failed",
                                         .description = "Example agent",
                                         .logs = "line 1\n\tline \"2\"\r\n\x01",
                                         .scope = "user"}},
                       .total_count = 2,
                       .running_count = 1,
                       .failed_count = 1};
    // vpn_routes is left empty beside two filled lists, so an empty list also occurs inside a
    // filled report.
    report.vpn = {.anyconnect_installed = true,
                  .anyconnect_running = false,
                  .anyconnect_version = "4.10.07073",
                  .tun_interfaces = {"utun3"},
                  .vpn_routes = {},
                  .anyconnect_paths_found = {"/opt/cisco/anyconnect/bin/vpn"}};
    report.security = {.ninjaone = agent("NinjaOne", true), .duo_desktop = agent("Duo", false)};
    report.printing = {.spooler_running = true,
                       .spooler_version = "CUPS 2.3.4",
                       .printers = {{.name = "Office_Laser",
                                     .uri = "ipp://10.0.0.5/ipp/print",
                                     .state = "idle",
                                     .accepting = true,
                                     .driver = std::nullopt}},
                       .default_printer = "Office_Laser",
                       .recent_errors = {"E [17/Dec/2026] failed"}};
    report.collection_timestamp = "2026-12-17T19:55:18.123456Z";
    report.privileged = false;
    // One entry is needed for the lookups at /errors/0; the "no errors" case clears the list to
    // see it written as [].
    report.errors = {{.module = "video", .message = "section panicked: bad \"output\""}};
    return report;
}

// Expected text of a default report, without any blanks. The compiler joins the adjacent raw
// literals into one string, so each piece must bring its own commas and braces. Optionals without
// a value appear as null and empty lists as []; no member is left out.
constexpr const char* EMPTY_TEXT_FORM =
    R"({"system":{"hostname":"","os_name":"","os_version":"","os_id":"","kernel":"",)"
    R"("architecture":"","uptime_secs":0},)"
    R"("hardware":{"pci_devices":[],"usb_devices":[],)"
    R"("cpu":{"model":"","cores":0,"threads":0,"frequency_mhz":0},)"
    R"("memory":{"total_mb":0,"used_mb":0,"available_mb":0,"swap_total_mb":0,"swap_used_mb":0},)"
    R"("disks":[]},)"
    R"("network":{"interfaces":[],"wifi":null,"dns_resolvers":[],"dns_search_domains":[],)"
    R"("default_gateway":null,"default_gateway_v6":null,)"
    R"("connectivity":{"can_ping_gateway_v4":false,"can_ping_gateway_v6":null,)"
    R"("can_resolve_dns":false,"can_reach_http":false,"http_target":"","dns_test_domain":""}},)"
    R"("video":{"gpus":[]},)"
    R"("services":{"units":[],"failed_units":[],"total_count":0,"running_count":0,)"
    R"("failed_count":0},)"
    R"("vpn":{"anyconnect_installed":false,"anyconnect_running":false,)"
    R"("anyconnect_version":null,"tun_interfaces":[],"vpn_routes":[],)"
    R"("anyconnect_paths_found":[]},)"
    R"("security":{"ninjaone":{"name":"","installed":false,"running":false,)"
    R"("service_state":null,"version":null,"details":null},)"
    R"("duo_desktop":{"name":"","installed":false,"running":false,)"
    R"("service_state":null,"version":null,"details":null}},)"
    R"("printing":{"spooler_running":false,"spooler_version":null,"printers":[],)"
    R"("default_printer":null,"recent_errors":[]},)"
    R"("collection_timestamp":"","privileged":false,"errors":[]})";

// Holds the same members and values as EMPTY_TEXT_FORM, with the keys of each object sorted: under
// "memory", for example, "available_mb" now comes first and "total_mb" nearly last. A member added
// to the report has to go into both literals, usually at different places.
constexpr const char* EMPTY_VALUE_FORM =
    R"({"collection_timestamp":"","errors":[],)"
    R"("hardware":{"cpu":{"cores":0,"frequency_mhz":0,"model":"","threads":0},"disks":[],)"
    R"("memory":{"available_mb":0,"swap_total_mb":0,"swap_used_mb":0,"total_mb":0,"used_mb":0},)"
    R"("pci_devices":[],"usb_devices":[]},)"
    R"("network":{"connectivity":{"can_ping_gateway_v4":false,"can_ping_gateway_v6":null,)"
    R"("can_reach_http":false,"can_resolve_dns":false,"dns_test_domain":"","http_target":""},)"
    R"("default_gateway":null,"default_gateway_v6":null,"dns_resolvers":[],)"
    R"("dns_search_domains":[],"interfaces":[],"wifi":null},)"
    R"("printing":{"default_printer":null,"printers":[],"recent_errors":[],)"
    R"("spooler_running":false,"spooler_version":null},)"
    R"("privileged":false,)"
    R"("security":{"duo_desktop":{"details":null,"installed":false,"name":"","running":false,)"
    R"("service_state":null,"version":null},)"
    R"("ninjaone":{"details":null,"installed":false,"name":"","running":false,)"
    R"("service_state":null,"version":null}},)"
    R"("services":{"failed_count":0,"failed_units":[],"running_count":0,"total_count":0,)"
    R"("units":[]},)"
    R"("system":{"architecture":"","hostname":"","kernel":"","os_id":"","os_name":"",)"
    R"("os_version":"","uptime_secs":0},)"
    R"("video":{"gpus":[]},)"
    R"("vpn":{"anyconnect_installed":false,"anyconnect_paths_found":[],)"
    R"("anyconnect_running":false,"anyconnect_version":null,"tun_interfaces":[],)"
    R"("vpn_routes":[]}})";

// `{}` makes a default report, so this pins the default values as well as the layout: a record
// member with a new default fails here just as a moved one does.
TEST(ReportJson, EmptyReportTextForm) {
    EXPECT_EQ(serialize_report({}), EMPTY_TEXT_FORM);
}

// Compares the printed text and not the value, because comparing two Json values would not show
// the order or spacing that json::write produces.
TEST(ReportJson, EmptyReportValueForm) {
    EXPECT_EQ(json::write(report_to_json_value({})), EMPTY_VALUE_FORM);
}

// Uses iterators because a plain range-for over a JSON object yields only the values. The argument
// must have been parsed as ordered_json: a sorting type would give the same list whatever the text
// said.
std::vector<std::string> keys_of(const ordered_json& object) {
    std::vector<std::string> keys;
    for (auto member = object.begin(); member != object.end(); ++member) {
        keys.push_back(member.key());
    }
    return keys;
}

// Pairs a place in the document with the exact keys expected there, in order. The empty pointer
// means the whole document.
struct RecordKeys {
    const char* pointer;
    std::vector<std::string> keys;
};

// Whole key lists are compared, so a missing, extra, renamed or misplaced key fails. Lists of
// records are sampled through their first element. A new member of a record must be added here at
// its place in the text form.
TEST(ReportJson, TextFormWritesEveryRecordInDeclarationOrder) {
    const auto text = ordered_json::parse(serialize_report(full_report()));
    const RecordKeys records[] = {
        {"",
         {"system", "hardware", "network", "video", "services", "vpn", "security", "printing",
          "collection_timestamp", "privileged", "errors"}},
        {"/system",
         {"hostname", "os_name", "os_version", "os_id", "kernel", "architecture", "uptime_secs"}},
        {"/hardware", {"pci_devices", "usb_devices", "cpu", "memory", "disks"}},
        {"/hardware/pci_devices/0",
         {"slot", "class", "vendor", "device", "vendor_id", "device_id", "driver", "subsystem"}},
        {"/hardware/usb_devices/0", {"bus", "device", "vendor_id", "product_id", "name"}},
        {"/hardware/cpu", {"model", "cores", "threads", "frequency_mhz"}},
        {"/hardware/memory",
         {"total_mb", "used_mb", "available_mb", "swap_total_mb", "swap_used_mb"}},
        {"/hardware/disks/0",
         {"name", "mount_point", "fs_type", "total_gb", "used_gb", "available_gb"}},
        {"/network",
         {"interfaces", "wifi", "dns_resolvers", "dns_search_domains", "default_gateway",
          "default_gateway_v6", "connectivity"}},
        {"/network/interfaces/0",
         {"name", "mac", "ipv4_addresses", "ipv6_addresses", "state", "is_wifi", "is_loopback",
          "mtu"}},
        {"/network/wifi",
         {"interface", "ssid", "bssid", "frequency", "signal_dbm", "bitrate", "security"}},
        {"/network/connectivity",
         {"can_ping_gateway_v4", "can_ping_gateway_v6", "can_resolve_dns", "can_reach_http",
          "http_target", "dns_test_domain"}},
        {"/video", {"gpus"}},
        {"/video/gpus/0", {"name", "pci_slot", "vendor_id", "device_id", "driver", "driver_info"}},
        {"/services", {"units", "failed_units", "total_count", "running_count", "failed_count"}},
        {"/services/units/0", {"name", "status", "description", "scope"}},
        {"/services/failed_units/0", {"name", "status", "description", "logs", "scope"}},
        {"/vpn",
         {"anyconnect_installed", "anyconnect_running", "anyconnect_version", "tun_interfaces",
          "vpn_routes", "anyconnect_paths_found"}},
        {"/security", {"ninjaone", "duo_desktop"}},
        {"/security/ninjaone",
         {"name", "installed", "running", "service_state", "version", "details"}},
        {"/security/duo_desktop",
         {"name", "installed", "running", "service_state", "version", "details"}},
        {"/printing",
         {"spooler_running", "spooler_version", "printers", "default_printer", "recent_errors"}},
        {"/printing/printers/0", {"name", "uri", "state", "accepting", "driver"}},
        {"/errors/0", {"module", "message"}},
    };
    for (const auto& record : records) {
        // `at` throws when a pointer leads nowhere, which ends the test with the later records
        // unchecked. A mere difference in keys is only an EXPECT, so the loop goes on and reports
        // each such record.
        EXPECT_EQ(keys_of(text.at(ordered_json::json_pointer(record.pointer))), record.keys)
            << "record at '" << record.pointer << "'";
    }
}

// Walks the written value form in its text order: every object's keys must strictly ascend.
void expect_keys_ascend(const ordered_json& value, const std::string& path) {
    // A value that is neither object nor array matches no branch, which ends the recursion.
    if (value.is_object()) {
        const auto keys = keys_of(value);
        // Starting at 1 compares each key with the one before it, so objects with no key or a
        // single one pass. Strings compare byte by byte: "printing" comes before "privileged"
        // because n is less than v, and "device" before "device_id" because a prefix sorts first.
        for (std::size_t i = 1; i < keys.size(); ++i) {
            EXPECT_LT(keys[i - 1], keys[i]) << "object at '" << path << "'";
        }
        for (auto member = value.begin(); member != value.end(); ++member) {
            // The path grows with each key or index, as in /hardware/disks/0, so a failure names
            // the object at fault.
            expect_keys_ascend(member.value(), path + "/" + member.key());
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            expect_keys_ascend(value[i], path + "/" + std::to_string(i));
        }
    }
}

// Ascending order alone would not notice a lost member, so after the recursive walk the exact keys
// of the root and of three records are compared as well.
TEST(ReportJson, ValueFormWritesEveryObjectWithKeysAscending) {
    const auto text = ordered_json::parse(json::write(report_to_json_value(full_report())));
    expect_keys_ascend(text, "");
    EXPECT_EQ(keys_of(text),
              (std::vector<std::string>{"collection_timestamp", "errors", "hardware", "network",
                                        "printing", "privileged", "security", "services", "system",
                                        "video", "vpn"}));
    EXPECT_EQ(keys_of(text.at("/hardware/pci_devices/0"_json_pointer)),
              (std::vector<std::string>{"class", "device", "device_id", "driver", "slot",
                                        "subsystem", "vendor", "vendor_id"}));
    EXPECT_EQ(keys_of(text.at("/errors/0"_json_pointer)),
              (std::vector<std::string>{"message", "module"}));
    EXPECT_EQ(keys_of(text.at("/security/ninjaone"_json_pointer)),
              (std::vector<std::string>{"details", "installed", "name", "running", "service_state",
                                        "version"}));
}

// Parsing into Json drops the key order, so only contents are compared, for the empty and the full
// report. The full one can pass only if its NaN and infinite sizes are already null in the value
// itself: parsed text yields null there, and a stored NaN equals nothing, not even itself.
TEST(ReportJson, BothFormsCarryTheSameValues) {
    for (const auto& report : {DiagnosticReport{}, full_report()}) {
        const auto value = report_to_json_value(report);
        EXPECT_EQ(Json::parse(serialize_report(report)), value);
        EXPECT_EQ(Json::parse(json::write(value)), value);
    }
}

// One changed member of the full report, seen in both forms.
struct MemberCase {
    const char* name;
    // Applied to a fresh full report; it does nothing where that report already holds the value
    // under test.
    std::function<void(DiagnosticReport&)> change;
    const char* pointer;
    const char* text_fragment;  // exactly as the text form must contain it
    // Expected at `pointer` in the parsed text and in the report's value alike; nullptr stands for
    // JSON null.
    Json value;
};

// Each case makes four checks: the fragment and the parsed value in the text form, then the value
// and the printed fragment in the value form. A fragment covers a single member, so the different
// key orders of the two forms do not matter.
TEST(ReportJson, MembersAreWrittenAlikeInBothForms) {
    const MemberCase cases[] = {
        {"whole disk size", [](DiagnosticReport&) {}, "/hardware/disks/0/used_gb",
         R"("used_gb":5.0)", 5.0},
        {"fractional disk size", [](DiagnosticReport&) {}, "/hardware/disks/0/total_gb",
         R"("total_gb":931.32)", 931.32},
        {"not-a-number disk size", [](DiagnosticReport&) {}, "/hardware/disks/1/used_gb",
         R"("used_gb":null)", nullptr},
        {"infinite disk size", [](DiagnosticReport&) {}, "/hardware/disks/1/total_gb",
         R"("total_gb":null)", nullptr},
        {"negative signal", [](DiagnosticReport&) {}, "/network/wifi/signal_dbm",
         R"("signal_dbm":-67)", -67},
        {"absent signal", [](DiagnosticReport& r) { r.network.wifi->signal_dbm.reset(); },
         "/network/wifi/signal_dbm", R"("signal_dbm":null)", nullptr},
        {"absent wifi", [](DiagnosticReport& r) { r.network.wifi.reset(); }, "/network/wifi",
         R"("wifi":null)", nullptr},
        {"mtu", [](DiagnosticReport&) {}, "/network/interfaces/0/mtu", R"("mtu":1500)", 1500},
        {"absent mtu", [](DiagnosticReport&) {}, "/network/interfaces/1/mtu", R"("mtu":null)",
         nullptr},
        {"gateway v6 ping false", [](DiagnosticReport&) {},
         "/network/connectivity/can_ping_gateway_v6", R"("can_ping_gateway_v6":false)", false},
        {"gateway v6 ping true",
         [](DiagnosticReport& r) { r.network.connectivity.can_ping_gateway_v6 = true; },
         "/network/connectivity/can_ping_gateway_v6", R"("can_ping_gateway_v6":true)", true},
        {"gateway v6 ping absent",
         [](DiagnosticReport& r) { r.network.connectivity.can_ping_gateway_v6.reset(); },
         "/network/connectivity/can_ping_gateway_v6", R"("can_ping_gateway_v6":null)", nullptr},
        {"absent optional text", [](DiagnosticReport&) {}, "/network/default_gateway_v6",
         R"("default_gateway_v6":null)", nullptr},
        {"non-ASCII host name", [](DiagnosticReport&) {}, "/system/hostname",
         R"("hostname":"Jörg’s MacBook Pro")", "Jörg’s MacBook Pro"},
        {"escaped logs", [](DiagnosticReport&) {}, "/services/failed_units/0/logs",
         R"("logs":"line 1\n\tline \"2\"\r\n\u0001")", "line 1\n\tline \"2\"\r\n\x01"},
        {"escaped backslash", [](DiagnosticReport&) {}, "/network/wifi/ssid",
         R"("ssid":"Office \\ Guest")", "Office \\ Guest"},
        {"class key", [](DiagnosticReport&) {}, "/hardware/pci_devices/0/class",
         R"("class":"VGA compatible controller")", "VGA compatible controller"},
        {"largest count",
         [](DiagnosticReport& r) {
             // This is 2^64 - 1. It exceeds a signed 64-bit integer, and a double holds every
             // whole number only up to 2^53, so a detour through either type would change the
             // digits.
             r.system.uptime_secs = std::numeric_limits<std::uint64_t>::max();
         },
         "/system/uptime_secs", R"("uptime_secs":18446744073709551615)",
         std::numeric_limits<std::uint64_t>::max()},
        {"privileged", [](DiagnosticReport& r) { r.privileged = true; }, "/privileged",
         R"("privileged":true)", true},
        {"no errors", [](DiagnosticReport& r) { r.errors.clear(); }, "/errors", R"("errors":[])",
         Json::array()},
    };
    for (const auto& member : cases) {
        // A new report for each case keeps a reset or cleared member from carrying over into the
        // next one.
        auto report = full_report();
        member.change(report);
        const auto pointer = Json::json_pointer(member.pointer);

        const auto text = serialize_report(report);
        // The search accepts the fragment anywhere in the text; the pointer lookup after it ties
        // the value to the right member.
        EXPECT_NE(text.find(member.text_fragment), std::string::npos)
            << member.name << ": " << text;
        // `at` throws if the member is missing, so an absent optional has to be written as null
        // and may not be dropped.
        EXPECT_EQ(Json::parse(text).at(pointer), member.value) << member.name;

        const auto value = report_to_json_value(report);
        EXPECT_EQ(value.at(pointer), member.value) << member.name;
        // The value is printed as well, because a right number could still be printed in another
        // way, for example 5 instead of 5.0.
        const auto written = json::write(value);
        EXPECT_NE(written.find(member.text_fragment), std::string::npos)
            << member.name << ": " << written;
    }
}

// nlohmann compares numbers by value across kinds, so 1500 passes the equality tests whether
// stored as signed, unsigned or floating point. Only these checks tell the kinds apart.
TEST(ReportJson, ValueFormKeepsIntegerKinds) {
    const auto value = report_to_json_value(full_report());
    // is_number_integer also accepts unsigned numbers, so this line only rules out floating point;
    // the value itself is -67.
    EXPECT_TRUE(value.at("/network/wifi/signal_dbm"_json_pointer).is_number_integer());
    EXPECT_TRUE(value.at("/network/interfaces/0/mtu"_json_pointer).is_number_unsigned());
    EXPECT_TRUE(value.at("/hardware/cpu/cores"_json_pointer).is_number_unsigned());
    // The whole size 5.0 is the telling one: stored as an integer, it would lose its ".0" when
    // printed.
    EXPECT_TRUE(value.at("/hardware/disks/0/used_gb"_json_pointer).is_number_float());
}

// Object keys may be arranged differently in the two forms, but list elements may not move in
// either. The resolvers are checked in the text form and the disks in the value form.
TEST(ReportJson, ListsKeepTheirOrder) {
    const auto text = serialize_report(full_report());
    EXPECT_NE(text.find(R"("dns_resolvers":["192.168.1.1","1.1.1.1"])"), std::string::npos);
    const auto value = report_to_json_value(full_report());
    EXPECT_EQ(value.at("/hardware/disks/0/name"_json_pointer), "disk3s1");
    EXPECT_EQ(value.at("/hardware/disks/1/name"_json_pointer), "disk4s1");
}

}  // namespace
}  // namespace tolvane::collectors
