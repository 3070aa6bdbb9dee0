/*
 * Builds the hardware record from the system_profiler listing for PCI, the USB profile and
 * platform readings for processors, memory and disks. The sources are read one after another on
 * the calling thread, and the readings are converted by helpers that are separate from the reading
 * itself.
 */
#include "collectors/hardware/hardware.hpp"
#include "collectors/system_profiler.hpp"
#include "platform/kernel_values.hpp"

namespace tolvane::collectors {
namespace {

std::vector<PciDevice> collect_pci_devices() {
    std::vector<PciDevice> devices;
    const auto items = system_profiler_items(
        "SPPCIDataType", "tolvane_diagnostic_lib::collectors::hardware::macos",
        "hardware/macos: failed to parse system_profiler PCI JSON");
    for (const auto& item : items) {
        // An item that yields no device is skipped, so the list may be shorter than the listing.
        if (auto device = parse_pci_device(item))
            devices.push_back(std::move(*device));
    }
    return devices;
}

std::vector<UsbDevice> collect_usb_devices() {
    const auto profile = platform::usb_system_profile();
    // Without a USB profile the list is simply empty, which looks the same as having no devices.
    if (!profile)
        return {};
    std::vector<UsbDevice> records;
    for (const auto* device : flatten_usb_profile(*profile)) {
        if (auto record = usb_device_record(*device))
            records.push_back(std::move(*record));
    }
    return records;
}

std::vector<DiskInfo> collect_disks() {
    std::vector<DiskInfo> disks;
    for (const auto& disk : platform::read_disks())
        disks.push_back(disk_info_from(disk));
    return disks;
}

}  // namespace

HardwareInfo collect_hardware() {
    HardwareInfo info;
    info.pci_devices = collect_pci_devices();
    info.usb_devices = collect_usb_devices();
    // The physical core count is optional; when it can't be read, the conversion uses the number
    // of listed processors.
    info.cpu = cpu_info_from(platform::read_cpus(),
                             platform::read_kernel_integer<std::uint32_t>(
                                 platform::KernelValues{}, platform::HW_PHYSICALCPU));
    info.memory = memory_info_from(platform::read_memory());
    info.disks = collect_disks();
    return info;
}

}  // namespace tolvane::collectors
