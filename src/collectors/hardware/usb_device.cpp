/*
 * Walks the USB bus tree into a flat list and turns a single node into a report record, with
 * helpers for the depth-first order and the id text.
 */
#include <fmt/format.h>

#include "collectors/hardware/hardware.hpp"

namespace tolvane::collectors {
namespace {

void append_depth_first(const platform::UsbDeviceNode& device,
                        std::vector<const platform::UsbDeviceNode*>& out) {
    // A parent goes in before its children. The list holds addresses inside the profile, so it
    // must not outlive it.
    out.push_back(&device);
    for (const auto& child : device.children)
        append_depth_first(child, out);
}

std::string usb_id_text(std::optional<std::uint16_t> id) {
    // At least four lower-case hex digits: 0x5ac gives "05ac", an absent id an empty text.
    return id ? fmt::format("{:04x}", *id) : std::string{};
}

}  // namespace

std::vector<const platform::UsbDeviceNode*> flatten_usb_profile(
    const platform::UsbSystemProfile& profile) {
    std::vector<const platform::UsbDeviceNode*> devices;
    for (const auto& bus : profile.buses) {
        for (const auto& device : bus.devices)
            append_depth_first(device, devices);
    }
    return devices;
}

std::optional<UsbDevice> usb_device_record(const platform::UsbDeviceNode& device) {
    const auto& ports = device.port_path;
    if (ports.empty() || (ports.size() == 1 && ports.front() == 0))
        return std::nullopt;
    return UsbDevice{
        .bus = fmt::format("{:03}", device.bus_number),
        .device = fmt::format("{:03}", device.device_number),
        .vendor_id = usb_id_text(device.vendor_id),
        .product_id = usb_id_text(device.product_id),
        .name = device.name,
    };
}

}  // namespace tolvane::collectors
