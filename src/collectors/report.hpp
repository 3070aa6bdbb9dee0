/// The diagnostic report: every record of one collection and its two JSON forms.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::collectors {

// Plain strings start empty and numbers at 0, so a value that was not filled in looks like a real
// empty one or a real zero; only the optional fields of these records can show absence.
struct SystemInfo {
    std::string hostname;
    std::string os_name;
    std::string os_version;
    std::string os_id;
    std::string kernel;
    std::string architecture;
    std::uint64_t uptime_secs = 0;
};

struct PciDevice {
    std::string slot;
    // The underscore is there because class is a C++ keyword.
    std::string class_;  // JSON key "class"
    std::string vendor;
    std::string device;
    std::string vendor_id;
    std::string device_id;
    std::optional<std::string> driver;
    std::optional<std::string> subsystem;
};

struct UsbDevice {
    std::string bus;
    std::string device;
    std::string vendor_id;
    std::string product_id;
    std::string name;
};

struct CpuInfo {
    std::string model;
    std::uint64_t cores = 0;
    std::uint64_t threads = 0;
    std::uint64_t frequency_mhz = 0;
};

struct MemoryInfo {
    std::uint64_t total_mb = 0;
    std::uint64_t used_mb = 0;
    std::uint64_t available_mb = 0;
    std::uint64_t swap_total_mb = 0;
    std::uint64_t swap_used_mb = 0;
};

struct DiskInfo {
    std::string name;
    std::string mount_point;
    std::string fs_type;
    double total_gb = 0.0;
    double used_gb = 0.0;
    double available_gb = 0.0;
};

// The CPU and memory records are held by value, so the report has them even when nothing filled
// them in.
struct HardwareInfo {
    std::vector<PciDevice> pci_devices;
    std::vector<UsbDevice> usb_devices;
    CpuInfo cpu;
    MemoryInfo memory;
    std::vector<DiskInfo> disks;
};

struct NetworkInterface {
    std::string name;
    std::optional<std::string> mac;
    std::vector<std::string> ipv4_addresses;
    std::vector<std::string> ipv6_addresses;
    std::string state;
    bool is_wifi = false;
    bool is_loopback = false;
    // Written as null when unset, so an unknown MTU is not mistaken for 0.
    std::optional<std::uint32_t> mtu;
};

struct WifiInfo {
    std::string interface;
    std::optional<std::string> ssid;
    std::optional<std::string> bssid;
    std::optional<std::string> frequency;
    // Signed, unlike the report's other integers: Wi-Fi levels in dBm are normally negative, such
    // as -60.
    std::optional<std::int32_t> signal_dbm;
    std::optional<std::string> bitrate;
    std::optional<std::string> security;
};

struct ConnectivityInfo {
    bool can_ping_gateway_v4 = false;
    // Has three states, while the v4 flag has two: a v4 result nobody set reads as false, an unset
    // v6 result stays distinct from a failed ping.
    std::optional<bool> can_ping_gateway_v6;
    bool can_resolve_dns = false;
    bool can_reach_http = false;
    std::string http_target;
    std::string dns_test_domain;
};

struct NetworkInfo {
    std::vector<NetworkInterface> interfaces;
    // Without a value the whole record becomes null in the text form, instead of an object with
    // empty members.
    std::optional<WifiInfo> wifi;
    std::vector<std::string> dns_resolvers;
    std::vector<std::string> dns_search_domains;
    std::optional<std::string> default_gateway;
    std::optional<std::string> default_gateway_v6;
    ConnectivityInfo connectivity;
};

struct GpuInfo {
    std::string name;
    std::string pci_slot;
    std::string vendor_id;
    std::string device_id;
    std::optional<std::string> driver;
    std::vector<std::string> driver_info;
};

struct VideoInfo {
    std::vector<GpuInfo> gpus;
};

struct ServiceUnit {
    std::string name;
    std::string status;
    std::string description;
    std::string scope;
};

// Repeats the fields of ServiceUnit and adds the logs; a field added to one is not picked up by
// the other.
struct FailedUnit {
    std::string name;
    std::string status;
    std::string description;
    std::string logs;
    std::string scope;
};

struct ServicesInfo {
    std::vector<ServiceUnit> units;
    std::vector<FailedUnit> failed_units;
    // The three counts are stored apart from the lists and written as they stand, so code that
    // changes the lists has to update them too.
    std::uint64_t total_count = 0;
    std::uint64_t running_count = 0;
    std::uint64_t failed_count = 0;
};

struct VpnInfo {
    bool anyconnect_installed = false;
    bool anyconnect_running = false;
    std::optional<std::string> anyconnect_version;
    std::vector<std::string> tun_interfaces;
    std::vector<std::string> vpn_routes;
    std::vector<std::string> anyconnect_paths_found;
};

// The two flags are independent: nothing in the type rules out an agent that is running but not
// installed.
struct AgentStatus {
    std::string name;
    bool installed = false;
    bool running = false;
    std::optional<std::string> service_state;
    std::optional<std::string> version;
    std::optional<std::string> details;
};

struct SecurityInfo {
    AgentStatus ninjaone;
    AgentStatus duo_desktop;
};

struct PrinterInfo {
    std::string name;
    std::optional<std::string> uri;
    // Set by printer_info to "idle", "printing", "disabled" or "unknown"; a record not built there
    // starts with empty text, which is none of these.
    std::string state;
    bool accepting = false;
    // Can hold an empty string, from an empty option or a PPD model line without a value; it is
    // unset only when neither source names a model.
    std::optional<std::string> driver;
};

struct PrintingInfo {
    bool spooler_running = false;
    std::optional<std::string> spooler_version;
    std::vector<PrinterInfo> printers;
    std::optional<std::string> default_printer;
    // The log scan returns these newest first and at most RECENT_LOG_LINES of them.
    std::vector<std::string> recent_errors;
};

struct CollectionError {
    std::string module;
    std::string message;
};

// The text form names each member by hand, in this order, so a new member stays out of it until
// serialize_report gets a matching line at the same place.
struct DiagnosticReport {
    SystemInfo system;
    HardwareInfo hardware;
    NetworkInfo network;
    VideoInfo video;
    ServicesInfo services;
    VpnInfo vpn;
    SecurityInfo security;
    PrintingInfo printing;
    std::string collection_timestamp;
    bool privileged = false;
    std::vector<CollectionError> errors;
};

/// The text form: compact JSON, members in declaration order.
std::string serialize_report(const DiagnosticReport& report);

/// The value form: a JSON object whose members are sorted by key at every level.
nlohmann::json report_to_json_value(const DiagnosticReport& report);

}  // namespace tolvane::collectors
