// The report's text form: every object's members in declaration order.
#include <type_traits>

#include "collectors/report.hpp"
#include "json/object_writer.hpp"
#include "json/writer.hpp"

namespace tolvane::collectors {
namespace {

using json::ObjectWriter;
using json::write_bool_field;
using json::write_f64_field;
using json::write_optional_bool_field;
using json::write_optional_string_field;
using json::write_string_field;
using json::write_string_list_field;
using json::write_u64_field;

// Appends a bare value, so the caller must have written the key first, as object.member does for
// "mtu" and "signal_dbm". Without a value it appends null, because a key with nothing after it
// would be broken JSON.
template <typename Integer>
void append_optional_integer(std::string& out, const std::optional<Integer>& value) {
    if (!value) {
        json::append_null(out);
    } else if constexpr (std::is_signed_v<Integer>) {
        // The signedness of the type picks the branch at compile time. Sent through the unsigned
        // one, a signal of -60 would wrap to 18446744073709551556.
        json::append_i64(out, *value);
    } else {
        // The 32-bit MTU widens to 64 bits here without loss.
        json::append_u64(out, *value);
    }
}

// Shows the pattern the other record writers follow: one object is appended at the end of out, its
// members in the order of the calls, and end() is the last call on the writer. The key strings are
// the output format, so renaming a struct field leaves the JSON as it is, while reordering these
// calls changes it.
void write_system(std::string& out, const SystemInfo& system) {
    ObjectWriter object(out);
    write_string_field(object, "hostname", system.hostname);
    write_string_field(object, "os_name", system.os_name);
    write_string_field(object, "os_version", system.os_version);
    write_string_field(object, "os_id", system.os_id);
    write_string_field(object, "kernel", system.kernel);
    write_string_field(object, "architecture", system.architecture);
    write_u64_field(object, "uptime_secs", system.uptime_secs);
    object.end();
}

void write_pci_device(std::string& out, const PciDevice& device) {
    ObjectWriter object(out);
    write_string_field(object, "slot", device.slot);
    // The one key in the report that differs from its field name, which cannot be the keyword
    // class.
    write_string_field(object, "class", device.class_);
    write_string_field(object, "vendor", device.vendor);
    write_string_field(object, "device", device.device);
    write_string_field(object, "vendor_id", device.vendor_id);
    write_string_field(object, "device_id", device.device_id);
    write_optional_string_field(object, "driver", device.driver);
    write_optional_string_field(object, "subsystem", device.subsystem);
    object.end();
}

// Bus and device are text, as are the ids, so leading zeros such as in "001" are kept.
void write_usb_device(std::string& out, const UsbDevice& device) {
    ObjectWriter object(out);
    write_string_field(object, "bus", device.bus);
    write_string_field(object, "device", device.device);
    write_string_field(object, "vendor_id", device.vendor_id);
    write_string_field(object, "product_id", device.product_id);
    write_string_field(object, "name", device.name);
    object.end();
}

// Takes the output and one element, the shape append_array needs to call it for each disk.
void write_disk(std::string& out, const DiskInfo& disk) {
    ObjectWriter object(out);
    write_string_field(object, "name", disk.name);
    write_string_field(object, "mount_point", disk.mount_point);
    write_string_field(object, "fs_type", disk.fs_type);
    // The sizes are doubles, so fractions of a gigabyte reach the report; the three values are
    // written as given, with no check that used and available add up to the total.
    write_f64_field(object, "total_gb", disk.total_gb);
    write_f64_field(object, "used_gb", disk.used_gb);
    write_f64_field(object, "available_gb", disk.available_gb);
    object.end();
}

// Helpers ending in _field take the enclosing object's writer and write the key as well; those
// taking out append only a value and rely on the caller for the key.
void write_disks_field(ObjectWriter& object, std::string_view key,
                       const std::vector<DiskInfo>& disks) {
    json::append_array(object.member(key), disks, write_disk);
}

// The CPU and memory objects are written inline, not by functions of their own, but keep the same
// rule: the members of an object are finished before its parent goes on.
void write_hardware(std::string& out, const HardwareInfo& hardware) {
    ObjectWriter object(out);
    json::append_array(object.member("pci_devices"), hardware.pci_devices, write_pci_device);
    json::append_array(object.member("usb_devices"), hardware.usb_devices, write_usb_device);

    // This writer appends to the same string as the outer one, so the outer writer must not be
    // used until cpu.end() has been called.
    ObjectWriter cpu(object.member("cpu"));
    write_string_field(cpu, "model", hardware.cpu.model);
    write_u64_field(cpu, "cores", hardware.cpu.cores);
    write_u64_field(cpu, "threads", hardware.cpu.threads);
    write_u64_field(cpu, "frequency_mhz", hardware.cpu.frequency_mhz);
    // Must come before the "memory" key is written, or that key would land inside the CPU object.
    cpu.end();

    ObjectWriter memory(object.member("memory"));
    write_u64_field(memory, "total_mb", hardware.memory.total_mb);
    write_u64_field(memory, "used_mb", hardware.memory.used_mb);
    write_u64_field(memory, "available_mb", hardware.memory.available_mb);
    write_u64_field(memory, "swap_total_mb", hardware.memory.swap_total_mb);
    write_u64_field(memory, "swap_used_mb", hardware.memory.swap_used_mb);
    // Closes the memory object, so that "disks" becomes a member of the hardware object beside it.
    memory.end();

    write_disks_field(object, "disks", hardware.disks);
    object.end();
}

// Addresses are split by family into two lists, so an interface with both kinds fills both.
void write_interface(std::string& out, const NetworkInterface& interface) {
    ObjectWriter object(out);
    write_string_field(object, "name", interface.name);
    write_optional_string_field(object, "mac", interface.mac);
    write_string_list_field(object, "ipv4_addresses", interface.ipv4_addresses);
    write_string_list_field(object, "ipv6_addresses", interface.ipv6_addresses);
    write_string_field(object, "state", interface.state);
    write_bool_field(object, "is_wifi", interface.is_wifi);
    write_bool_field(object, "is_loopback", interface.is_loopback);
    // The call to member puts the key down first; the helper then adds the number or null behind
    // it.
    append_optional_integer(object.member("mtu"), interface.mtu);
    object.end();
}

// Takes the optional itself, not the record, because the caller has already written the "wifi" key
// and some value has to follow it.
void write_wifi(std::string& out, const std::optional<WifiInfo>& wifi) {
    if (!wifi) {
        // Null stands for no Wi-Fi record at all; a record whose details are unset still gives an
        // object with its interface name.
        json::append_null(out);
        return;
    }
    ObjectWriter object(out);
    write_string_field(object, "interface", wifi->interface);
    write_optional_string_field(object, "ssid", wifi->ssid);
    write_optional_string_field(object, "bssid", wifi->bssid);
    write_optional_string_field(object, "frequency", wifi->frequency);
    // Goes through the signed branch of the helper, unlike the MTU of an interface.
    append_optional_integer(object.member("signal_dbm"), wifi->signal_dbm);
    write_optional_string_field(object, "bitrate", wifi->bitrate);
    write_optional_string_field(object, "security", wifi->security);
    object.end();
}

// The two gateway results need different helpers, as the v6 one may be unset while the v4 one is a
// plain flag.
void write_connectivity(std::string& out, const ConnectivityInfo& connectivity) {
    ObjectWriter object(out);
    write_bool_field(object, "can_ping_gateway_v4", connectivity.can_ping_gateway_v4);
    write_optional_bool_field(object, "can_ping_gateway_v6", connectivity.can_ping_gateway_v6);
    write_bool_field(object, "can_resolve_dns", connectivity.can_resolve_dns);
    write_bool_field(object, "can_reach_http", connectivity.can_reach_http);
    // The target and test domain are reported next to the flags, so a reader can tell what each
    // check was made against.
    write_string_field(object, "http_target", connectivity.http_target);
    write_string_field(object, "dns_test_domain", connectivity.dns_test_domain);
    object.end();
}

// Keeps to the order of NetworkInfo, with the Wi-Fi record between the interfaces and the
// resolvers; the nested writers get the string that member returns and have finished their value
// when the next key is written.
void write_network(std::string& out, const NetworkInfo& network) {
    ObjectWriter object(out);
    json::append_array(object.member("interfaces"), network.interfaces, write_interface);
    write_wifi(object.member("wifi"), network.wifi);
    write_string_list_field(object, "dns_resolvers", network.dns_resolvers);
    write_string_list_field(object, "dns_search_domains", network.dns_search_domains);
    write_optional_string_field(object, "default_gateway", network.default_gateway);
    write_optional_string_field(object, "default_gateway_v6", network.default_gateway_v6);
    write_connectivity(object.member("connectivity"), network.connectivity);
    object.end();
}

// The driver name is optional, while driver_info is a list that can simply be empty.
void write_gpu(std::string& out, const GpuInfo& gpu) {
    ObjectWriter object(out);
    write_string_field(object, "name", gpu.name);
    write_string_field(object, "pci_slot", gpu.pci_slot);
    write_string_field(object, "vendor_id", gpu.vendor_id);
    write_string_field(object, "device_id", gpu.device_id);
    write_optional_string_field(object, "driver", gpu.driver);
    write_string_list_field(object, "driver_info", gpu.driver_info);
    object.end();
}

// The list is wrapped in an object of its own, so readers find the GPUs under video.gpus and not
// directly under video.
void write_video(std::string& out, const VideoInfo& video) {
    ObjectWriter object(out);
    json::append_array(object.member("gpus"), video.gpus, write_gpu);
    object.end();
}

void write_service_unit(std::string& out, const ServiceUnit& unit) {
    ObjectWriter object(out);
    write_string_field(object, "name", unit.name);
    write_string_field(object, "status", unit.status);
    write_string_field(object, "description", unit.description);
    write_string_field(object, "scope", unit.scope);
    object.end();
}

// Differs from write_service_unit by "logs", which sits before "scope" as in the struct; the logs
// are one string, not a list of lines.
void write_failed_unit(std::string& out, const FailedUnit& unit) {
    ObjectWriter object(out);
    write_string_field(object, "name", unit.name);
    write_string_field(object, "status", unit.status);
    write_string_field(object, "description", unit.description);
    write_string_field(object, "logs", unit.logs);
    write_string_field(object, "scope", unit.scope);
    object.end();
}

// Opens its object directly behind the key in the parent's output; the parent can take its next
// member only after object.end().
void write_services_field(ObjectWriter& parent, std::string_view key,
                          const ServicesInfo& services) {
    ObjectWriter object(parent.member(key));
    json::append_array(object.member("units"), services.units, write_service_unit);
    json::append_array(object.member("failed_units"), services.failed_units, write_failed_unit);
    // The counts come from the record, not from the lengths of the two arrays above, so the output
    // can show a total that differs from the number of units listed.
    write_u64_field(object, "total_count", services.total_count);
    write_u64_field(object, "running_count", services.running_count);
    write_u64_field(object, "failed_count", services.failed_count);
    object.end();
}

// Called with the report's own writer, which has to wait until this object is closed.
void write_vpn_field(ObjectWriter& parent, std::string_view key, const VpnInfo& vpn) {
    ObjectWriter object(parent.member(key));
    write_bool_field(object, "anyconnect_installed", vpn.anyconnect_installed);
    write_bool_field(object, "anyconnect_running", vpn.anyconnect_running);
    write_optional_string_field(object, "anyconnect_version", vpn.anyconnect_version);
    write_string_list_field(object, "tun_interfaces", vpn.tun_interfaces);
    write_string_list_field(object, "vpn_routes", vpn.vpn_routes);
    write_string_list_field(object, "anyconnect_paths_found", vpn.anyconnect_paths_found);
    object.end();
}

// One writer serves both agents, so a field added here appears under each of them.
void write_agent_status(std::string& out, const AgentStatus& agent) {
    ObjectWriter object(out);
    write_string_field(object, "name", agent.name);
    write_bool_field(object, "installed", agent.installed);
    write_bool_field(object, "running", agent.running);
    write_optional_string_field(object, "service_state", agent.service_state);
    write_optional_string_field(object, "version", agent.version);
    write_optional_string_field(object, "details", agent.details);
    object.end();
}

// The agents are fixed members with keys of their own, not an array; a further agent needs a field
// in SecurityInfo and a line here.
void write_security_field(ObjectWriter& parent, std::string_view key,
                          const SecurityInfo& security) {
    ObjectWriter object(parent.member(key));
    write_agent_status(object.member("ninjaone"), security.ninjaone);
    write_agent_status(object.member("duo_desktop"), security.duo_desktop);
    object.end();
}

// The state goes out as the word chosen by printer_info, such as "idle" for "3", not as the number
// CUPS uses.
void write_printer(std::string& out, const PrinterInfo& printer) {
    ObjectWriter object(out);
    write_string_field(object, "name", printer.name);
    write_optional_string_field(object, "uri", printer.uri);
    write_string_field(object, "state", printer.state);
    write_bool_field(object, "accepting", printer.accepting);
    write_optional_string_field(object, "driver", printer.driver);
    object.end();
}

// The default printer is written as a name of its own; nothing here checks that it occurs among
// the printers listed.
void write_printing_field(ObjectWriter& parent, std::string_view key,
                          const PrintingInfo& printing) {
    ObjectWriter object(parent.member(key));
    write_bool_field(object, "spooler_running", printing.spooler_running);
    write_optional_string_field(object, "spooler_version", printing.spooler_version);
    json::append_array(object.member("printers"), printing.printers, write_printer);
    write_optional_string_field(object, "default_printer", printing.default_printer);
    write_string_list_field(object, "recent_errors", printing.recent_errors);
    object.end();
}

void write_error(std::string& out, const CollectionError& error) {
    ObjectWriter object(out);
    write_string_field(object, "module", error.module);
    write_string_field(object, "message", error.message);
    object.end();
}

// The errors travel inside the report, so a collection that partly failed still gives one complete
// JSON document.
void write_errors_field(ObjectWriter& object, std::string_view key,
                        const std::vector<CollectionError>& errors) {
    json::append_array(object.member(key), errors, write_error);
}

}  // namespace

// Builds the whole text in one string that all the nested writers append to. Each line below
// finishes its member before the next begins, so the lines can be reordered without breaking the
// JSON, but that would change the promised member order.
std::string serialize_report(const DiagnosticReport& report) {
    std::string out;
    // The writer appends to out, so out has to be declared first and outlive it.
    ObjectWriter object(out);
    write_system(object.member("system"), report.system);
    write_hardware(object.member("hardware"), report.hardware);
    write_network(object.member("network"), report.network);
    write_video(object.member("video"), report.video);
    write_services_field(object, "services", report.services);
    write_vpn_field(object, "vpn", report.vpn);
    write_security_field(object, "security", report.security);
    write_printing_field(object, "printing", report.printing);
    write_string_field(object, "collection_timestamp", report.collection_timestamp);
    write_bool_field(object, "privileged", report.privileged);
    write_errors_field(object, "errors", report.errors);
    // Closes the outermost object; returning without this call would leave the document
    // unfinished.
    object.end();
    return out;
}

}  // namespace tolvane::collectors
