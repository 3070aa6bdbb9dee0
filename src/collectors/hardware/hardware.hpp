/// The hardware section: PCI and USB devices, CPU, memory and disks.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "collectors/report.hpp"
#include "platform/system_information.hpp"
#include "platform/usb_devices.hpp"

namespace tolvane::collectors {

/// Gathers the whole section; a source that gives nothing leaves an empty list, 0 or "Unknown".
HardwareInfo collect_hardware();

/// One device from an item of the PCI listing; nothing without a text "_name".
std::optional<PciDevice> parse_pci_device(const nlohmann::json& item);

/// Every device of the profile: bus by bus, each device followed depth first by those below it.
std::vector<const platform::UsbDeviceNode*> flatten_usb_profile(
    const platform::UsbSystemProfile& profile);

/// The record of one USB device; nothing for a root hub (port path [] or [0]).
std::optional<UsbDevice> usb_device_record(const platform::UsbDeviceNode& device);

/// The CPU from the logical processors and, when the kernel tells it, the physical core count.
CpuInfo cpu_info_from(const std::vector<platform::Cpu>& cpus,
                      std::optional<std::uint32_t> physical_cores);

/// The figures in whole MiB.
MemoryInfo memory_info_from(const platform::MemoryFigures& figures);

/// The disk with its capacities in GiB, rounded to two decimals.
DiskInfo disk_info_from(const platform::Disk& disk);

}  // namespace tolvane::collectors
