// The report's value form: nlohmann::json objects keep their members sorted by key.
#include <cmath>

#include "collectors/report.hpp"

namespace tolvane::collectors {
namespace {

using Json = nlohmann::json;

// The result starts as an explicit array because a default Json is null and would stay null if
// nothing were pushed. An empty vector therefore gives [], and a filled one keeps its order with
// one entry per element.
template <typename Element, typename ToValue>
Json array_value(const std::vector<Element>& elements, ToValue to_value) {
    auto array = Json::array();
    for (const auto& element : elements) {
        array.push_back(to_value(element));
    }
    return array;
}

// Indexing adds the member when the key is new and overwrites it otherwise, so two fields written
// under one key leave just the later value. The key is copied into a std::string because the
// object owns its keys.
void value_string_field(Json& object, std::string_view key, std::string_view value) {
    object[std::string(key)] = value;
}

// The key is written even when there is no value, so a reader finds null and not a missing member.
// An empty string counts as a value and stays "", which keeps blank apart from unknown.
void value_optional_string_field(Json& object, std::string_view key,
                                 const std::optional<std::string>& value) {
    // Both arms are spelled as Json because the conditional operator needs one common type for a
    // string and a null.
    object[std::string(key)] = value ? Json(*value) : Json(nullptr);
}

void value_bool_field(Json& object, std::string_view key, bool value) {
    object[std::string(key)] = value;
}

// Stored as an unsigned integer and not as a double, so a count above 2^53 loses no digits.
void value_u64_field(Json& object, std::string_view key, std::uint64_t value) {
    object[std::string(key)] = value;
}

// JSON has no spelling for NaN or infinity, so such a reading is stored as null; a finite value, 0
// included, stays a number.
void value_f64_field(Json& object, std::string_view key, double value) {
    object[std::string(key)] = std::isfinite(value) ? Json(value) : Json(nullptr);
}

// An empty list comes out as [] through array_value, unlike an absent optional string, which comes
// out as null.
void value_string_list_field(Json& object, std::string_view key,
                             const std::vector<std::string>& values) {
    object[std::string(key)] =
        array_value(values, [](const std::string& value) { return Json(value); });
}

// The test is for presence, not for zero: a reading of 0 stays 0 and an absent one becomes null.
// Widening to 64 bits keeps the sign, so -67 is stored as the signed integer -67.
void value_signal_dbm_field(Json& object, std::string_view key,
                            const std::optional<std::int32_t>& value) {
    object[std::string(key)] = value ? Json(std::int64_t{*value}) : Json(nullptr);
}

// Widened without a sign, so the full 32-bit range survives: 1500 stays 1500 and 4294967295 does
// not turn negative. An absent MTU becomes null, not 0.
void value_mtu_field(Json& object, std::string_view key,
                     const std::optional<std::uint32_t>& value) {
    object[std::string(key)] = value ? Json(std::uint64_t{*value}) : Json(nullptr);
}

Json value_error(const CollectionError& error) {
    Json object = Json::object();
    value_string_field(object, "module", error.module);
    value_string_field(object, "message", error.message);
    return object;
}

// A report without errors still carries the key with [], so a reader can loop over it without a
// null check.
void value_errors_field(Json& object, std::string_view key,
                        const std::vector<CollectionError>& errors) {
    object[std::string(key)] = array_value(errors, value_error);
}

// Each size passes the finite check by itself: with an infinite total_gb and a used_gb of 12.5,
// the first becomes null and the second stays 12.5.
Json value_disk(const DiskInfo& disk) {
    Json object = Json::object();
    value_string_field(object, "name", disk.name);
    value_string_field(object, "mount_point", disk.mount_point);
    value_string_field(object, "fs_type", disk.fs_type);
    value_f64_field(object, "total_gb", disk.total_gb);
    value_f64_field(object, "used_gb", disk.used_gb);
    value_f64_field(object, "available_gb", disk.available_gb);
    return object;
}

void value_disks_field(Json& object, std::string_view key, const std::vector<DiskInfo>& disks) {
    object[std::string(key)] = array_value(disks, value_disk);
}

void value_connectivity_field(Json& parent, std::string_view key,
                              const ConnectivityInfo& connectivity) {
    Json object = Json::object();
    value_bool_field(object, "can_ping_gateway_v4", connectivity.can_ping_gateway_v4);
    // This flag has three states: true, false, and null when there is no result. The condition
    // asks whether a value is present, so a failed ping held in the optional is written as false
    // and not as null.
    object["can_ping_gateway_v6"] =
        connectivity.can_ping_gateway_v6 ? Json(*connectivity.can_ping_gateway_v6) : Json(nullptr);
    value_bool_field(object, "can_resolve_dns", connectivity.can_resolve_dns);
    value_bool_field(object, "can_reach_http", connectivity.can_reach_http);
    value_string_field(object, "http_target", connectivity.http_target);
    value_string_field(object, "dns_test_domain", connectivity.dns_test_domain);
    // Moving hands the finished object to the parent without a deep copy; the local must not be
    // read after this.
    parent[std::string(key)] = std::move(object);
}

Json value_service_unit(const ServiceUnit& unit) {
    Json object = Json::object();
    value_string_field(object, "name", unit.name);
    value_string_field(object, "status", unit.status);
    value_string_field(object, "description", unit.description);
    value_string_field(object, "scope", unit.scope);
    return object;
}

// Unlike a plain unit this form carries logs. For a launchd job its status is the text "exit code
// N", while the same job's entry under "units" says "failed".
Json value_failed_unit(const FailedUnit& unit) {
    Json object = Json::object();
    value_string_field(object, "name", unit.name);
    value_string_field(object, "status", unit.status);
    value_string_field(object, "description", unit.description);
    value_string_field(object, "logs", unit.logs);
    value_string_field(object, "scope", unit.scope);
    return object;
}

// A failed job from parse_launchctl_list appears in both arrays, so adding their lengths would
// count it twice.
void value_services_field(Json& parent, std::string_view key, const ServicesInfo& services) {
    Json object = Json::object();
    object["units"] = array_value(services.units, value_service_unit);
    object["failed_units"] = array_value(services.failed_units, value_failed_unit);
    // The counts are copied from the section and not worked out from the arrays above, so they
    // agree with the arrays just as far as the collector kept them in step.
    value_u64_field(object, "total_count", services.total_count);
    value_u64_field(object, "running_count", services.running_count);
    value_u64_field(object, "failed_count", services.failed_count);
    parent[std::string(key)] = std::move(object);
}

// Absence shows in two ways here: a missing version is null, while a list with no entries is [].
void value_vpn_field(Json& parent, std::string_view key, const VpnInfo& vpn) {
    Json object = Json::object();
    value_bool_field(object, "anyconnect_installed", vpn.anyconnect_installed);
    value_bool_field(object, "anyconnect_running", vpn.anyconnect_running);
    value_optional_string_field(object, "anyconnect_version", vpn.anyconnect_version);
    value_string_list_field(object, "tun_interfaces", vpn.tun_interfaces);
    value_string_list_field(object, "vpn_routes", vpn.vpn_routes);
    value_string_list_field(object, "anyconnect_paths_found", vpn.anyconnect_paths_found);
    parent[std::string(key)] = std::move(object);
}

// Whatever a probe leaves unset among the optional texts comes out as null, so both agents have
// the same members although the two probes do not fill the same ones.
Json value_agent_status(const AgentStatus& agent) {
    Json object = Json::object();
    value_string_field(object, "name", agent.name);
    value_bool_field(object, "installed", agent.installed);
    value_bool_field(object, "running", agent.running);
    value_optional_string_field(object, "service_state", agent.service_state);
    value_optional_string_field(object, "version", agent.version);
    value_optional_string_field(object, "details", agent.details);
    return object;
}

// The agents are named members and not array entries, so a reader looks them up by key and a
// further agent needs its own line here.
void value_security_field(Json& parent, std::string_view key, const SecurityInfo& security) {
    Json object = Json::object();
    object["ninjaone"] = value_agent_status(security.ninjaone);
    object["duo_desktop"] = value_agent_status(security.duo_desktop);
    parent[std::string(key)] = std::move(object);
}

Json value_printer(const PrinterInfo& printer) {
    Json object = Json::object();
    value_string_field(object, "name", printer.name);
    value_optional_string_field(object, "uri", printer.uri);
    value_string_field(object, "state", printer.state);
    value_bool_field(object, "accepting", printer.accepting);
    value_optional_string_field(object, "driver", printer.driver);
    return object;
}

// The default printer is written as a name beside the list; nothing here checks that a printer of
// that name is in it.
void value_printing_field(Json& parent, std::string_view key, const PrintingInfo& printing) {
    Json object = Json::object();
    value_bool_field(object, "spooler_running", printing.spooler_running);
    value_optional_string_field(object, "spooler_version", printing.spooler_version);
    object["printers"] = array_value(printing.printers, value_printer);
    value_optional_string_field(object, "default_printer", printing.default_printer);
    value_string_list_field(object, "recent_errors", printing.recent_errors);
    parent[std::string(key)] = std::move(object);
}

// Nothing in this object becomes null. A failed reading arrives from collect_system as its
// fallback, such as "unknown" for the host name or 0 for the uptime, and is written like a real
// value.
Json value_system(const SystemInfo& system) {
    Json object = Json::object();
    value_string_field(object, "hostname", system.hostname);
    value_string_field(object, "os_name", system.os_name);
    value_string_field(object, "os_version", system.os_version);
    value_string_field(object, "os_id", system.os_id);
    value_string_field(object, "kernel", system.kernel);
    value_string_field(object, "architecture", system.architecture);
    value_u64_field(object, "uptime_secs", system.uptime_secs);
    return object;
}

Json value_pci_device(const PciDevice& device) {
    Json object = Json::object();
    value_string_field(object, "slot", device.slot);
    // The struct member has a trailing underscore because class is a C++ keyword; the key in the
    // report does not.
    value_string_field(object, "class", device.class_);
    value_string_field(object, "vendor", device.vendor);
    value_string_field(object, "device", device.device);
    value_string_field(object, "vendor_id", device.vendor_id);
    value_string_field(object, "device_id", device.device_id);
    value_optional_string_field(object, "driver", device.driver);
    value_optional_string_field(object, "subsystem", device.subsystem);
    return object;
}

// Bus, device and ids are written as text, so leading zeros survive: "003" does not become 3.
Json value_usb_device(const UsbDevice& device) {
    Json object = Json::object();
    value_string_field(object, "bus", device.bus);
    value_string_field(object, "device", device.device);
    value_string_field(object, "vendor_id", device.vendor_id);
    value_string_field(object, "product_id", device.product_id);
    value_string_field(object, "name", device.name);
    return object;
}

Json value_hardware(const HardwareInfo& hardware) {
    Json object = Json::object();
    object["pci_devices"] = array_value(hardware.pci_devices, value_pci_device);
    object["usb_devices"] = array_value(hardware.usb_devices, value_usb_device);

    // The CPU and memory objects are built in locals and moved in when complete, while the disks
    // go straight into the hardware object through their field helper.
    Json cpu = Json::object();
    value_string_field(cpu, "model", hardware.cpu.model);
    value_u64_field(cpu, "cores", hardware.cpu.cores);
    value_u64_field(cpu, "threads", hardware.cpu.threads);
    value_u64_field(cpu, "frequency_mhz", hardware.cpu.frequency_mhz);
    object["cpu"] = std::move(cpu);

    Json memory = Json::object();
    value_u64_field(memory, "total_mb", hardware.memory.total_mb);
    value_u64_field(memory, "used_mb", hardware.memory.used_mb);
    value_u64_field(memory, "available_mb", hardware.memory.available_mb);
    value_u64_field(memory, "swap_total_mb", hardware.memory.swap_total_mb);
    value_u64_field(memory, "swap_used_mb", hardware.memory.swap_used_mb);
    object["memory"] = std::move(memory);

    value_disks_field(object, "disks", hardware.disks);
    return object;
}

Json value_interface(const NetworkInterface& interface) {
    Json object = Json::object();
    value_string_field(object, "name", interface.name);
    value_optional_string_field(object, "mac", interface.mac);
    value_string_list_field(object, "ipv4_addresses", interface.ipv4_addresses);
    value_string_list_field(object, "ipv6_addresses", interface.ipv6_addresses);
    value_string_field(object, "state", interface.state);
    value_bool_field(object, "is_wifi", interface.is_wifi);
    value_bool_field(object, "is_loopback", interface.is_loopback);
    value_mtu_field(object, "mtu", interface.mtu);
    return object;
}

// Takes the optional itself so that absence is settled here: the "wifi" key then holds null and
// not an object full of nulls. The early return must stay ahead of the dereferences below.
Json value_wifi(const std::optional<WifiInfo>& wifi) {
    if (!wifi) {
        return nullptr;
    }
    Json object = Json::object();
    value_string_field(object, "interface", wifi->interface);
    value_optional_string_field(object, "ssid", wifi->ssid);
    value_optional_string_field(object, "bssid", wifi->bssid);
    value_optional_string_field(object, "frequency", wifi->frequency);
    value_signal_dbm_field(object, "signal_dbm", wifi->signal_dbm);
    value_optional_string_field(object, "bitrate", wifi->bitrate);
    value_optional_string_field(object, "security", wifi->security);
    return object;
}

// The two gateways are separate optional texts, so a machine with just an IPv4 route has an
// address in one and null in the other.
Json value_network(const NetworkInfo& network) {
    Json object = Json::object();
    object["interfaces"] = array_value(network.interfaces, value_interface);
    object["wifi"] = value_wifi(network.wifi);
    value_string_list_field(object, "dns_resolvers", network.dns_resolvers);
    value_string_list_field(object, "dns_search_domains", network.dns_search_domains);
    value_optional_string_field(object, "default_gateway", network.default_gateway);
    value_optional_string_field(object, "default_gateway_v6", network.default_gateway_v6);
    value_connectivity_field(object, "connectivity", network.connectivity);
    return object;
}

Json value_gpu(const GpuInfo& gpu) {
    Json object = Json::object();
    value_string_field(object, "name", gpu.name);
    value_string_field(object, "pci_slot", gpu.pci_slot);
    value_string_field(object, "vendor_id", gpu.vendor_id);
    value_string_field(object, "device_id", gpu.device_id);
    value_optional_string_field(object, "driver", gpu.driver);
    value_string_list_field(object, "driver_info", gpu.driver_info);
    return object;
}

}  // namespace

// Each section lands under its own key, so these statements can be reordered without changing the
// result, whereas renaming a key changes what readers see. Sorting puts "collection_timestamp"
// first, then "errors" and "hardware", and ends with "video" and "vpn".
nlohmann::json report_to_json_value(const DiagnosticReport& report) {
    Json object = Json::object();
    object["system"] = value_system(report.system);
    object["hardware"] = value_hardware(report.hardware);
    object["network"] = value_network(report.network);
    // The GPU list sits inside an object of its own, so its path is video.gpus and the section can
    // gain members without changing the list.
    Json video = Json::object();
    video["gpus"] = array_value(report.video.gpus, value_gpu);
    object["video"] = std::move(video);
    value_services_field(object, "services", report.services);
    value_vpn_field(object, "vpn", report.vpn);
    value_security_field(object, "security", report.security);
    value_printing_field(object, "printing", report.printing);
    value_string_field(object, "collection_timestamp", report.collection_timestamp);
    value_bool_field(object, "privileged", report.privileged);
    value_errors_field(object, "errors", report.errors);
    return object;
}

}  // namespace tolvane::collectors
