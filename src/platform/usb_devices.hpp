/// The USB device lister: one profile of every USB bus with its device tree, read from sysfs.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::platform {

/// One device and the devices attached below it.
struct UsbDeviceNode {
    std::uint8_t bus_number = 0;
    std::uint8_t device_number = 0;
    /// Port numbers from the bus's root down to the device; empty for the root hub.
    std::vector<std::uint8_t> port_path;
    std::optional<std::uint16_t> vendor_id;
    std::optional<std::uint16_t> product_id;
    /// The product string, UTF-8 with ill-formed bytes replaced.
    std::string name;
    std::vector<UsbDeviceNode> children;
};

struct UsbBus {
    std::uint8_t number = 0;
    /// The root hub, with every other device of the bus below it.
    std::vector<UsbDeviceNode> devices;
};

struct UsbSystemProfile {
    std::vector<UsbBus> buses;
};

/// Reads `<sys_root>/bus/usb/devices`; an error when that folder cannot be listed.
std::expected<UsbSystemProfile, std::string> usb_system_profile(
    const std::filesystem::path& sys_root = "/sys");

/// The port path in a sysfs device name: "1-2.3" gives [2, 3], a root hub "usb1" gives [];
/// nothing for interface entries ("1-2:1.0") and names of any other shape.
std::optional<std::vector<std::uint8_t>> port_path_of(std::string_view entry_name);

}  // namespace tolvane::platform
