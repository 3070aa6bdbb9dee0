/*
 * Feeds hand-made platform readings to the functions that turn them into hardware records, so the
 * results do not depend on the machine running the tests. It covers USB devices, processors,
 * memory and disks, with values chosen around rounding, truncation, missing data and invalid text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collectors/hardware/hardware.hpp"

namespace tolvane::collectors {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::Optional;

// The bus, device and id values are defaults for tests that look only at names, paths or nesting;
// the formatting test overwrites them.
platform::UsbDeviceNode usb_node(std::string name, std::vector<std::uint8_t> port_path,
                                 std::vector<platform::UsbDeviceNode> children = {}) {
    return {.bus_number = 1,
            .device_number = 2,
            .port_path = std::move(port_path),
            .vendor_id = 0x05ac,
            .product_id = 0x8104,
            .name = std::move(name),
            .children = std::move(children)};
}

TEST(UsbDeviceRecord, LeavesOutRootHubsByPortPath) {
    struct Case {
        std::vector<std::uint8_t> port_path;
        bool kept;
    };
    // Only an empty path or exactly {0} marks a root hub. A leading zero is not enough: {0, 2} is
    // kept.
    for (const auto& c : std::vector<Case>{
             {{}, false}, {{0}, false}, {{1}, true}, {{0, 2}, true}, {{3, 1, 4}, true}}) {
        SCOPED_TRACE(::testing::PrintToString(c.port_path));
        EXPECT_EQ(usb_device_record(usb_node("d", c.port_path)).has_value(), c.kept);
    }
}

TEST(UsbDeviceRecord, WritesNumbersAndIdsAsFixedWidthText) {
    auto node = usb_node("Apple Internal Keyboard / Trackpad", {1});
    node.bus_number = 20;
    node.device_number = 3;
    // Bus and device numbers are decimal, padded to three digits, and ids are four lower-case
    // hexadecimal digits, so 20 gives "020" and 0xABCD gives "abcd". An absent product id gives an
    // empty text, not zeros.
    EXPECT_THAT(usb_device_record(node), Optional(FieldsAre("020", "003", "05ac", "8104",
                                                            "Apple Internal Keyboard / Trackpad")));

    node.bus_number = 255;
    node.device_number = 0;
    node.vendor_id = 0xABCD;
    node.product_id = std::nullopt;
    EXPECT_THAT(usb_device_record(node), Optional(FieldsAre("255", "000", "abcd", "", _)));
}

TEST(FlattenUsbProfile, ListsEachDeviceBeforeThoseBelowIt) {
    platform::UsbSystemProfile profile;
    profile.buses.push_back(
        {.number = 1,
         .devices = {usb_node(
             "root hub 1", {},
             {usb_node("hub", {1},
                       {usb_node("first child", {1, 1}, {usb_node("grandchild", {1, 1, 4})}),
                        usb_node("second child", {1, 2})}),
              usb_node("camera", {2})})}});
    profile.buses.push_back({.number = 2, .devices = {}});
    profile.buses.push_back({.number = 3, .devices = {usb_node("root hub 3", {})}});

    std::vector<std::string> names;
    for (const auto* device : flatten_usb_profile(profile))
        names.push_back(device->name);

    // A device's whole subtree comes before its next sibling: "grandchild" precedes "second
    // child", and "camera" waits for everything below "hub". Root hubs are still listed here,
    // since `usb_device_record` is what leaves them out. The empty bus 2 adds nothing.
    EXPECT_THAT(names, ElementsAre("root hub 1", "hub", "first child", "grandchild", "second child",
                                   "camera", "root hub 3"));
}

TEST(CpuInfoFrom, TakesTheFirstProcessorAndTheCoreCount) {
    const std::vector<platform::Cpu> cpus = {
        {"Apple M2 Pro", 3504}, {"Apple M2 Pro", 3504}, {"other", 1}};
    // The thread count is the number of list entries, 3 here, and name and frequency come from the
    // first entry. Without a core count the number of entries stands in for it, which gives 0 for
    // an empty list.
    EXPECT_THAT(cpu_info_from(cpus, 2u), FieldsAre("Apple M2 Pro", 2u, 3u, 3504u));
    EXPECT_THAT(cpu_info_from(cpus, std::nullopt), FieldsAre("Apple M2 Pro", 3u, 3u, 3504u));
    EXPECT_THAT(cpu_info_from({}, 8u), FieldsAre("Unknown", 8u, 0u, 0u));
    EXPECT_THAT(cpu_info_from({}, std::nullopt), FieldsAre("Unknown", 0u, 0u, 0u));
}

TEST(MemoryInfoFrom, GivesWholeMebibytes) {
    const platform::MemoryFigures figures{.total_bytes = 17'179'869'184,
                                          .used_bytes = 8'589'934'591,
                                          .available_bytes = 1'048'575,
                                          .swap_total_bytes = 2'147'483'648,
                                          .swap_free_bytes = 1'073'741'824};
    // Division truncates: one byte short of 8 GiB gives 8191, and one byte short of a mebibyte
    // gives 0. The last field is swap in use, total minus free: 2048 - 1024 = 1024.
    EXPECT_THAT(memory_info_from(figures), FieldsAre(16384u, 8191u, 0u, 2048u, 1024u));
}

TEST(DiskInfoFrom, RoundsGibibytesToHundredths) {
    struct Case {
        std::uint64_t total_bytes;
        std::uint64_t available_bytes;
        double total_gb;
        double used_gb;
        double available_gb;
    };
    const std::vector<Case> cases = {
        {494'384'795'648, 200'000'000'000, 460.43, 274.17, 186.26},
        {1'000'000'000'000, 0, 931.32, 931.32, 0.0},
        {5ull << 30, 5ull << 30, 5.0, 0.0, 5.0},
        // An exact half (0.125 GiB) rounds away from zero.
        {134'217'728, 0, 0.13, 0.13, 0.0},
        // Used comes from the unrounded quotients: 1.006 - 0.004 gives 1.0, not 1.01 - 0.0.
        {1'080'184'274, 4'294'967, 1.01, 1.0, 0.0},
        {0, 0, 0.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total_bytes);
        const auto disk = disk_info_from({.name = "/dev/vda",
                                          .mount_point = "/",
                                          .fs_type = "ext4",
                                          .total_bytes = c.total_bytes,
                                          .available_bytes = c.available_bytes});
        // The doubles are compared for exact equality, so the result must be the very value of the
        // two-decimal literal. Dividing a rounded whole number by 100 gives that; multiplying by
        // 0.01 can miss it in the last bit.
        EXPECT_THAT(disk,
                    FieldsAre("/dev/vda", "/", "ext4", c.total_gb, c.used_gb, c.available_gb));
    }
}

TEST(DiskInfoFrom, ReplacesInvalidUtf8InTexts) {
    // A stray FF and a C3 whose second byte is missing each become one replacement character,
    // while the complete pair C3 A9 passes unchanged.
    const auto disk = disk_info_from(
        {.name = "Backup\xFF", .mount_point = "/Volumes/Caf\xC3\xA9", .fs_type = "apfs\xC3"});
    EXPECT_EQ(disk.name, "Backup\xEF\xBF\xBD");
    EXPECT_EQ(disk.mount_point, "/Volumes/Caf\xC3\xA9");
    EXPECT_EQ(disk.fs_type, "apfs\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tolvane::collectors
