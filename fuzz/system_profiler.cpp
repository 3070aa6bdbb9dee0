// `system_profiler <type> -json` listings and the records read from their items, compared with
// a reading of this target's own: the listing is read exactly when it is safe JSON (as
// fuzz/json_oracle.hpp judges), its items are the data type's array, and each record's fields
// are the item's text members, the identifiers without "0x". Input: the listing; the item
// readers run on the displays and PCI listings alike.
#include "collectors/system_profiler.hpp"

#include <optional>
#include <string>

#include "collectors/hardware/hardware.hpp"
#include "collectors/video/video.hpp"
#include "fuzz/fuzz_support.hpp"
#include "fuzz/json_oracle.hpp"

using namespace tolvane;
using Json = nlohmann::json;

namespace {

// Gives nothing for a missing key, for a value that is not a string and for an item that is not an
// object. The key is tested first because operator[] on a const Json must not be given an absent
// key.
std::optional<std::string> text_at(const Json& item, const char* key) {
    if (!item.contains(key) || !item[key].is_string())
        return std::nullopt;
    return item[key].get<std::string>();
}

/// The first key's text when the item holds that key at all, else the second's.
std::optional<std::string> text_preferring(const Json& item, const char* first,
                                           const char* second) {
    // A first key holding a number or null still hides the second: {"sppci_vram": 5,
    // "spdisplays_vram_shared": "8 GB"} gives nothing.
    return item.contains(first) ? text_at(item, first) : text_at(item, second);
}

// Takes off repeated prefixes: "0x0x10de" loses two and gives "10de", while "0X10de" stays whole.
// A missing identifier gives empty text.
std::string without_hex_prefix(std::optional<std::string> id) {
    std::string text = id.value_or("");
    std::size_t start = 0;
    // start cannot pass the end, as it moves only over two characters just matched; at the end
    // compare sees empty text and the loop stops.
    while (text.compare(start, 2, "0x") == 0)
        start += 2;
    return text.substr(start);
}

void check_gpu(const Json& item, const collectors::GpuInfo& gpu) {
    fuzz::require(gpu.pci_slot == text_at(item, "sppci_slot_name").value_or("integrated"),
                  "the adapter's slot is the item's, or \"integrated\"");
    fuzz::require(
        gpu.vendor_id ==
                without_hex_prefix(text_preferring(item, "sppci_vendor-id", "spdisplays_vendor-id")) &&
            gpu.device_id == without_hex_prefix(
                                 text_preferring(item, "sppci_device-id", "spdisplays_device-id")),
        "the adapter's identifiers are the item's, without \"0x\"");
    // The order counts: VRAM comes before Metal, and a member that gives no text adds no line.
    std::vector<std::string> info;
    if (const auto vram = text_preferring(item, "sppci_vram", "spdisplays_vram_shared"))
        info.push_back("VRAM: " + *vram);
    if (const auto metal = text_preferring(item, "sppci_metal", "spdisplays_mtlgpufamilysupport"))
        info.push_back("Metal: " + *metal);
    fuzz::require(gpu.driver_info == info, "the adapter's VRAM and Metal lines are the item's");
}

void check_pci(const Json& item, const collectors::PciDevice& pci) {
    const auto name = text_at(item, "_name");
    // Vendor and device both carry "_name". A missing slot or class has a default text, but a
    // missing driver must stay absent.
    fuzz::require(pci.vendor == name && pci.device == name &&
                      pci.slot == text_at(item, "sppci_slot_name").value_or("unknown") &&
                      pci.class_ == text_at(item, "sppci_device_type").value_or("") &&
                      pci.driver == text_at(item, "sppci_driver") && !pci.subsystem,
                  "the device's names, slot, class and driver are the item's");
    // Unlike the adapter's, these identifiers have no second key to fall back on.
    fuzz::require(pci.vendor_id == without_hex_prefix(text_at(item, "sppci_vendor-id")) &&
                      pci.device_id == without_hex_prefix(text_at(item, "sppci_device-id")),
                  "the device's identifiers are the item's, without \"0x\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const bool readable = fuzz::acceptable_json(text);
    // Parsed only when judged acceptable, since Json::parse throws on malformed text; otherwise it
    // stays null.
    const Json document = readable ? Json::parse(text) : Json();
    for (const char* data_type : {"SPDisplaysDataType", "SPPCIDataType"}) {
        const auto items = collectors::parse_listing_items(text, data_type);
        fuzz::require(items.has_value() == readable, "a listing is read exactly when it is safe JSON");
        if (!items)
            continue;
        // A listing without the data type, or with something other than an array under it, still
        // reads and must give no items.
        const bool listed = document.is_object() && document.contains(data_type) &&
                            document[data_type].is_array();
        const Json expected = listed ? document[data_type] : Json::array();
        fuzz::require(Json(*items) == expected, "the items are the data type's array");
        for (const Json& item : *items) {
            const auto gpu = collectors::parse_gpu_entry(item);
            const auto pci = collectors::parse_pci_device(item);
            // An item may be any JSON value, such as 7 or a list; those have no name, so both
            // readers must refuse them.
            const auto name = item.is_object() ? text_at(item, "_name") : std::nullopt;
            fuzz::require(gpu.has_value() == name.has_value() && pci.has_value() == name.has_value(),
                          "an item names a device exactly when it has a text \"_name\"");
            // The check above ties both readers to name, so past this point gpu and pci hold
            // values.
            if (!name)
                continue;
            fuzz::require(gpu->name == *name, "the adapter's name is the item's");
            check_gpu(item, *gpu);
            check_pci(item, *pci);
        }
    }
    return 0;
}
