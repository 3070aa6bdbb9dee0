#include "collectors/system_profiler.hpp"
#include "collectors/video/video.hpp"

namespace tolvane::collectors {
namespace {

// The first of the two keys that is present decides, whatever its value: a present key holding
// no string is not passed over in favour of the second.
std::optional<std::string> preferred_string(const nlohmann::json& item, const std::string& first,
                                            const std::string& second) {
    return string_member(item, item.contains(first) ? first : second);
}

}  // namespace

std::optional<GpuInfo> parse_gpu_entry(const nlohmann::json& item) {
    auto name = string_member(item, "_name");
    if (!name)
        return std::nullopt;

    GpuInfo gpu;
    gpu.name = std::move(*name);
    gpu.pci_slot = string_member(item, "sppci_slot_name").value_or("integrated");
    gpu.vendor_id = strip_hex_prefixes(
        preferred_string(item, "sppci_vendor-id", "spdisplays_vendor-id").value_or(""));
    gpu.device_id = strip_hex_prefixes(
        preferred_string(item, "sppci_device-id", "spdisplays_device-id").value_or(""));
    if (const auto vram = preferred_string(item, "sppci_vram", "spdisplays_vram_shared")) {
        gpu.driver_info.push_back("VRAM: " + *vram);
    }
    if (const auto metal =
            preferred_string(item, "sppci_metal", "spdisplays_mtlgpufamilysupport")) {
        gpu.driver_info.push_back("Metal: " + *metal);
    }
    return gpu;
}

}  // namespace tolvane::collectors
