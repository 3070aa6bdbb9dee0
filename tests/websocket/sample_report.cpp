/*
 * Builds a diagnostic report from fixed values, so each call gives an equal one. Members not set
 * here keep their defaults, and callers may change their copy: the session lifetime tests add a
 * large failed unit to it.
 */
#include "websocket/sample_report.hpp"

namespace tolvane::testing {

collectors::DiagnosticReport sample_report() {
    using namespace collectors;
    DiagnosticReport report;
    // The host name holds two accented letters as UTF-8 bytes, so text outside ASCII passes
    // through whatever handles the report.
    report.system = {.hostname = "mac-\xc3\xa9t\xc3\xa9",
                     .os_name = "macOS",
                     .os_version = "14.5",
                     .os_id = "macos",
                     .kernel = "23.5.0",
                     .architecture = "arm64",
                     .uptime_secs = 3600};
    // The quotes inside the device name need escaping in JSON, and the subsystem is an optional
    // left empty on purpose.
    report.hardware.pci_devices.push_back({.slot = "00:02.0",
                                           .class_ = "VGA",
                                           .vendor = "Intel",
                                           .device = "UHD \"630\"",
                                           .vendor_id = "8086",
                                           .device_id = "3e9b",
                                           .driver = "i915",
                                           .subsystem = std::nullopt});
    report.hardware.cpu = {.model = "M2", .cores = 8, .threads = 8, .frequency_mhz = 3500};
    // The sizes are exact in binary floating point, so they print without rounding noise, and they
    // add up: 1.25 used and 3.75 available make 5.
    report.hardware.disks.push_back({.name = "disk0",
                                     .mount_point = "/",
                                     .fs_type = "apfs",
                                     .total_gb = 5.0,
                                     .used_gb = 1.25,
                                     .available_gb = 3.75});
    report.network.interfaces.push_back({.name = "en0",
                                         .mac = "aa:bb:cc:dd:ee:ff",
                                         .ipv4_addresses = {"192.168.1.5"},
                                         .state = "up",
                                         .is_wifi = true,
                                         .mtu = 1500});
    report.network.wifi = WifiInfo{.interface = "en0", .ssid = "Office", .signal_dbm = -61};
    report.network.connectivity.can_ping_gateway_v6 = false;
    report.services.units.push_back(
        {.name = "com.apple.cupsd", .status = "running", .description = "CUPS", .scope = "system"});
    // Set by hand, not counted from the list: keep it equal to the number of units added above.
    report.services.total_count = 1;
    // The line feed in the details is another character that needs escaping. The entry after this
    // one sets just a name, so its other members show their defaults.
    report.security.ninjaone = {.name = "NinjaOne", .installed = true, .details = "line1\nline2"};
    report.security.duo_desktop = {.name = "Duo Desktop"};
    report.printing.printers.push_back({.name = "Office", .state = "idle", .accepting = true});
    report.collection_timestamp = "2026-12-17T20:00:00.123456+00:00";
    report.errors.push_back({.module = "video", .message = "video collector panicked"});
    return report;
}

}  // namespace tolvane::testing
