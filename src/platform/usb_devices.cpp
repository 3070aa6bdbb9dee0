/*
 * Builds a tree of USB devices for each bus from the flat folder of sysfs entries. An entry's name
 * is parsed into a port path, which first sorts out entries that are not devices and later decides
 * where the device hangs. The devices are then sorted by bus and port path, and the tree building
 * relies on that order to meet a hub before what is plugged into it. A folder that cannot be
 * opened is an error, while a device without usable numbers is just left out.
 */
#include "platform/usb_devices.hpp"

#include <algorithm>
#include <system_error>
#include <tuple>

#include "platform/file_text.hpp"
#include "text/parse_number.hpp"
#include "text/utf8.hpp"

namespace tolvane::platform {
namespace {

// A sysfs attribute without its final line feed; nothing when the file is missing.
std::optional<std::string> read_attribute(const std::filesystem::path& device_dir,
                                          const char* name) {
    auto text = read_file_text(device_dir / name);
    if (text && text->ends_with('\n'))
        text->pop_back();
    return text;
}

// A missing file and text that does not parse both give nothing, so callers cannot tell them
// apart.
template <typename Number>
std::optional<Number> read_number_attribute(const std::filesystem::path& device_dir,
                                            const char* name, int base) {
    const auto text = read_attribute(device_dir, name);
    return text ? text::parse_number<Number>(*text, base) : std::nullopt;
}

std::optional<UsbDeviceNode> read_device(const std::filesystem::path& device_dir,
                                         std::vector<std::uint8_t> port_path) {
    const auto bus_number = read_number_attribute<std::uint8_t>(device_dir, "busnum", 10);
    const auto device_number = read_number_attribute<std::uint8_t>(device_dir, "devnum", 10);
    // Both numbers are required, since they identify the device; the ids may be absent and the
    // name empty.
    if (!bus_number || !device_number)
        return std::nullopt;
    // The ids are hexadecimal text, unlike the decimal numbers above: "1d6b" is 7531.
    return UsbDeviceNode{
        .bus_number = *bus_number,
        .device_number = *device_number,
        .port_path = std::move(port_path),
        .vendor_id = read_number_attribute<std::uint16_t>(device_dir, "idVendor", 16),
        .product_id = read_number_attribute<std::uint16_t>(device_dir, "idProduct", 16),
        .name = text::utf8_lossy(read_attribute(device_dir, "product").value_or("")),
    };
}

// Equal paths do not count, so two entries with the same path end up side by side. The size test
// also keeps std::equal from reading past the end of `path`.
bool is_strict_prefix(const std::vector<std::uint8_t>& prefix,
                      const std::vector<std::uint8_t>& path) {
    return prefix.size() < path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Hangs the device below the sibling whose port path leads to it, else beside them: a device
// whose hub is missing from sysfs still appears, one level higher.
void attach(std::vector<UsbDeviceNode>& siblings, UsbDeviceNode device) {
    // With a root hub [] and a hub [2] present, [2, 3] goes below [], then below [2], where no
    // sibling matches and it is added. A hub that came after its child would land beside it, hence
    // the sorted input.
    for (auto& sibling : siblings) {
        if (is_strict_prefix(sibling.port_path, device.port_path)) {
            attach(sibling.children, std::move(device));
            return;
        }
    }
    siblings.push_back(std::move(device));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> port_path_of(std::string_view entry_name) {
    if (entry_name.starts_with("usb")) {
        // The number is only checked here; the bus number itself is read from the device's
        // attributes.
        if (!text::parse_number<unsigned>(entry_name.substr(3)))
            return std::nullopt;
        return std::vector<std::uint8_t>{};
    }
    const auto dash = entry_name.find('-');
    if (dash == std::string_view::npos ||
        !text::parse_number<unsigned>(entry_name.substr(0, dash))) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> ports;
    std::string_view rest = entry_name.substr(dash + 1);
    // For "1-2.3", `rest` is "2.3" and then "3", giving [2, 3]. For "1-2:1.0" the first piece is
    // "2:1", which is no number, so the whole name is refused.
    while (true) {
        const auto dot = rest.find('.');
        const auto port = text::parse_number<std::uint8_t>(rest.substr(0, dot));
        if (!port)
            return std::nullopt;
        ports.push_back(*port);
        if (dot == std::string_view::npos)
            return ports;
        rest.remove_prefix(dot + 1);
    }
}

std::expected<UsbSystemProfile, std::string> usb_system_profile(
    const std::filesystem::path& sys_root) {
    const auto devices_dir = sys_root / "bus" / "usb" / "devices";
    std::error_code error;
    std::filesystem::directory_iterator entries{devices_dir, error};
    if (error) {
        return std::unexpected("cannot list " + devices_dir.string() + ": " + error.message());
    }

    // Collected before any tree is built, because directory iteration has no defined order.
    std::vector<UsbDeviceNode> devices;
    for (const auto& entry : entries) {
        auto port_path = port_path_of(entry.path().filename().string());
        if (!port_path)
            continue;
        if (auto device = read_device(entry.path(), std::move(*port_path))) {
            devices.push_back(std::move(*device));
        }
    }
    // Parents before their children, and siblings in port order.
    std::ranges::sort(devices, [](const UsbDeviceNode& a, const UsbDeviceNode& b) {
        // Vectors compare element by element and a prefix comes first: [], [2], [2, 1], [3].
        return std::tie(a.bus_number, a.port_path) < std::tie(b.bus_number, b.port_path);
    });

    UsbSystemProfile profile;
    for (auto& device : devices) {
        // Sorting has put a bus's devices next to each other, so comparing with the last bus is
        // enough.
        if (profile.buses.empty() || profile.buses.back().number != device.bus_number) {
            profile.buses.push_back({.number = device.bus_number, .devices = {}});
        }
        attach(profile.buses.back().devices, std::move(device));
    }
    return profile;
}

}  // namespace tolvane::platform
