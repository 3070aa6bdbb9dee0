/*
 * Maps one JSON item of the PCI listing to a device record, giving up only when the name is
 * missing; other absent members get a default.
 */
#include "collectors/hardware/hardware.hpp"
#include "collectors/system_profiler.hpp"

namespace tolvane::collectors {

std::optional<PciDevice> parse_pci_device(const nlohmann::json& item) {
    auto name = string_member(item, "_name");
    if (!name)
        return std::nullopt;
    // The item's one name text fills both vendor and device; an absent driver stays absent.
    return PciDevice{
        .slot = string_member(item, "sppci_slot_name").value_or("unknown"),
        .class_ = string_member(item, "sppci_device_type").value_or(""),
        .vendor = *name,
        .device = *name,
        .vendor_id = strip_hex_prefixes(string_member(item, "sppci_vendor-id").value_or("")),
        .device_id = strip_hex_prefixes(string_member(item, "sppci_device-id").value_or("")),
        .driver = string_member(item, "sppci_driver"),
        .subsystem = std::nullopt,
    };
}

}  // namespace tolvane::collectors
