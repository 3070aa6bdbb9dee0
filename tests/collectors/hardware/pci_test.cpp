/*
 * Covers the PCI part of the hardware section at two levels. `parse_pci_device` is given single
 * JSON items, and the `CollectPci` tests run the whole of `collect_hardware` against recorded
 * listings, checking both the devices and the log. A last test runs the collector with an empty
 * search path and checks that the figures of the real machine are consistent with each other.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "collectors/hardware/hardware.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::collectors {
namespace {

using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::IsEmpty;

std::filesystem::path fixtures() {
    return testing::fixture_path("hardware");
}

TEST(ParsePciDevice, ReadsItemKeys) {
    struct Case {
        const char* label;
        const char* item;
        PciDevice expected;
    };
    // The name fills both the vendor and the device field. Leading "0x" is removed repeatedly, so
    // "0x0x4433" gives "4433", but only in lower case: "0X00AB" stays as it is. A missing slot
    // becomes "unknown", a missing class or id becomes "", and a missing driver stays unset.
    const std::vector<Case> cases = {
        {"only name and ids, one id with a doubled prefix",
         R"({"_name":"Wi-Fi","sppci_vendor-id":"0x14e4","sppci_device-id":"0x0x4433"})",
         {"unknown", "", "Wi-Fi", "Wi-Fi", "14e4", "4433", std::nullopt, std::nullopt}},
        {"every key present",
         R"({"_name":"pci1b21,1242","sppci_slot_name":"Slot-3","sppci_device_type":"sppci_usb",
             "sppci_vendor-id":"0x1b21","sppci_device-id":"0x1242","sppci_driver":"AppleUSBXHCIPCI"})",
         {"Slot-3", "sppci_usb", "pci1b21,1242", "pci1b21,1242", "1b21", "1242", "AppleUSBXHCIPCI",
          std::nullopt}},
        {"values of the wrong type count as absent",
         R"({"_name":"eth","sppci_slot_name":2,"sppci_device_type":[],"sppci_vendor-id":4318,
             "sppci_driver":false})",
         {"unknown", "", "eth", "eth", "", "", std::nullopt, std::nullopt}},
        {"ids keep their case and zeros",
         R"({"_name":"x","sppci_vendor-id":"0X00AB"})",
         {"unknown", "", "x", "x", "0X00AB", "", std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto device = parse_pci_device(nlohmann::json::parse(c.item));
        ASSERT_TRUE(device.has_value());
        const auto& e = c.expected;
        // Matching by position needs one matcher for each member, so adding a field to `PciDevice`
        // stops this from compiling until the expectation is extended.
        EXPECT_THAT(*device, FieldsAre(e.slot, e.class_, e.vendor, e.device, e.vendor_id,
                                       e.device_id, e.driver, e.subsystem));
    }
}

TEST(ParsePciDevice, RejectsItemsWithoutTextName) {
    // In turn: a bare text, null, an object without the name, a name that is a number, and an
    // array around an otherwise good item.
    for (const char* item : {R"("Wi-Fi")", R"(null)", R"({"sppci_device_type":"sppci_network"})",
                             R"({"_name":1})", R"([{"_name":"Wi-Fi"}])"}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(parse_pci_device(nlohmann::json::parse(item)), std::nullopt);
    }
}

// The search path and the log capture last for the whole test, while the variable that names the
// recording is set only during one `collect_with` call. A test may therefore collect several times
// with different recordings, but its log messages add up.
class CollectPci : public ::testing::Test {
  protected:
    HardwareInfo collect_with(const std::filesystem::path& recording) {
        testing::ScopedEnv output{"TOLVANE_SYSTEM_PROFILER_OUTPUT", recording.string()};
        return collect_hardware();
    }

    testing::ScopedPathPrefix path_{(fixtures() / "bin").string()};
    testing::LogCapture logs_;
};

TEST_F(CollectPci, KeepsUsableItemsInListingOrder) {
    const auto info = collect_with(fixtures() / "pci_listing.json");

    EXPECT_THAT(
        info.pci_devices,
        ElementsAre(
            FieldsAre("unknown", "", "Wi-Fi", "Wi-Fi", "14e4", "4433", std::nullopt, std::nullopt),
            FieldsAre("Slot-3", "sppci_usb", "pci1b21,1242", "pci1b21,1242", "1b21", "1242",
                      "AppleUSBXHCIPCI", std::nullopt),
            FieldsAre("unknown", "", "ethernet", "ethernet", "", "", std::nullopt, std::nullopt)));
    EXPECT_THAT(logs_.messages(), IsEmpty());
}

TEST_F(CollectPci, EmptyOutputWarnsOnce) {
    const auto info = collect_with(fixtures() / "empty_output.txt");

    EXPECT_THAT(info.pci_devices, IsEmpty());
    // An assertion rather than an expectation, because `front()` below needs at least one record.
    ASSERT_THAT(logs_.messages(),
                ElementsAre("hardware/macos: failed to parse system_profiler PCI JSON"));
    EXPECT_THAT(logs_.records().front(),
                ::testing::HasSubstr("WARN  tolvane_diagnostic_lib::collectors::hardware::macos]"));
}

TEST_F(CollectPci, NestingPastTheBoundIsAParseFailure) {
    testing::TempDir dir;
    struct Case {
        std::size_t levels;  // of a member nobody reads; the listing adds three around it
        bool kept;
    };
    std::size_t warnings = 0;
    // The outer object, the device array and the item add three levels, so 253 makes 256 and is
    // accepted, while 254 makes 257 and is refused. Refusal loses the whole listing, even though
    // the deep member is not one that is read. The case of 100000 must end in the same warning and
    // not exhaust the stack.
    for (const Case c : {Case{253, true}, Case{254, false}, Case{100000, false}}) {
        SCOPED_TRACE(c.levels);
        const auto listing = dir.path() / "deep.json";
        testing::write_file(listing, R"({"SPPCIDataType":[{"_name":"Wi-Fi","_items":)" +
                                         std::string(c.levels, '[') + std::string(c.levels, ']') +
                                         "}]}");

        const auto info = collect_with(listing);

        EXPECT_EQ(info.pci_devices.size(), c.kept ? 1u : 0u);
        // The capture outlives the rounds, so the expected total runs 0, 1, 2.
        warnings += c.kept ? 0 : 1;
        EXPECT_EQ(logs_.messages().size(), warnings);
    }
    EXPECT_THAT(logs_.messages(),
                ::testing::Each("hardware/macos: failed to parse system_profiler PCI JSON"));
}

TEST_F(CollectPci, NoDeviceArrayIsQuietlyEmpty) {
    // Valid JSON without the expected array counts as a machine with no devices, not as a parse
    // failure, so there is no warning.
    EXPECT_THAT(collect_with(fixtures() / "no_array.json").pci_devices, IsEmpty());
    EXPECT_THAT(logs_.messages(), IsEmpty());
}

TEST_F(CollectPci, FailingProgramIsQuietlyEmpty) {
    testing::TempDir empty;
    // A run that fails is silent, unlike one that succeeds with empty output, which warns.
    EXPECT_THAT(collect_with(empty.path() / "missing.json").pci_devices, IsEmpty());
    EXPECT_THAT(logs_.messages(), IsEmpty());
}

// Without any macOS program the rest of the section still comes from this machine.
TEST(CollectHardware, OnThisMachineWithoutSystemProfiler) {
    testing::TempDir empty;
    // Replaces the search path instead of extending it, so no program can be found by name.
    testing::ScopedEnv path{"PATH", empty.path().string()};
    testing::LogCapture logs;

    const auto info = collect_hardware();

    EXPECT_THAT(info.pci_devices, IsEmpty());
    EXPECT_GT(info.cpu.threads, 0u);
    EXPECT_GE(info.cpu.threads, info.cpu.cores);
    EXPECT_GT(info.cpu.cores, 0u);
    EXPECT_GT(info.memory.total_mb, 0u);
    // These figures are unsigned, so a subtraction that wrapped would show up as a part larger
    // than its total.
    EXPECT_LE(info.memory.available_mb, info.memory.total_mb);
    EXPECT_LE(info.memory.swap_used_mb, info.memory.swap_total_mb);
    for (const auto& disk : info.disks) {
        SCOPED_TRACE(disk.mount_point);
        EXPECT_GE(disk.total_gb, disk.available_gb);
    }
    EXPECT_THAT(logs.messages(), IsEmpty());
}

}  // namespace
}  // namespace tolvane::collectors
