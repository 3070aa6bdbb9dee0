// `system_profiler <type> -json` listings and the records read from their items. Input: the
// listing; the item readers run on the displays and PCI listings alike.
#include "collectors/system_profiler.hpp"

#include "collectors/hardware/hardware.hpp"
#include "collectors/video/video.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    for (const std::string data_type : {"SPDisplaysDataType", "SPPCIDataType"}) {
        const auto items = collectors::parse_listing_items(text, data_type);
        if (!items)
            continue;
        for (const nlohmann::json& item : *items) {
            const auto gpu = collectors::parse_gpu_entry(item);
            const auto pci = collectors::parse_pci_device(item);
            fuzz::require(gpu.has_value() == pci.has_value(),
                          "an item names a device exactly when it has a text \"_name\"");
            fuzz::require(!gpu || collectors::string_member(item, "_name") == gpu->name,
                          "the adapter's name is the item's \"_name\"");
            fuzz::require(
                !gpu || (!gpu->vendor_id.starts_with("0x") && !gpu->device_id.starts_with("0x")),
                "identifiers carry no \"0x\" prefix");
        }
    }
    return 0;
}
