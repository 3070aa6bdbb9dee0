/*
 * Checks how USB devices in a sysfs tree become one device tree per bus. The name parser is tested
 * alone first, since the port path it reads from an entry name decides a device's place. The
 * fixture then builds fake sysfs folders, and tree_lines flattens the resulting nodes into
 * indented names, so that a whole tree can be compared at once. The last test accepts either sane
 * numbers or an error from the real machine.
 */
#include "platform/usb_devices.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fake_proc_tree.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

TEST(PortPathOf, ReadsSysfsDeviceNames) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> port_path;
    };
    // The path holds the ports after the bus number, so "1-2.3" gives 2, 3, and a root hub such as
    // "usb1" gives an empty path. That differs from nullopt, which marks names that are no device,
    // such as interfaces with a colon. Port 256 is refused because it does not fit in 8 bits.
    const std::vector<Case> cases = {
        {"usb1", std::vector<std::uint8_t>{}},
        {"usb12", std::vector<std::uint8_t>{}},
        {"1-2", std::vector<std::uint8_t>{2}},
        {"1-2.3", std::vector<std::uint8_t>{2, 3}},
        {"3-1.4.2", std::vector<std::uint8_t>{1, 4, 2}},
        {"2-10", std::vector<std::uint8_t>{10}},
        {"1-2:1.0", std::nullopt},
        {"usb1:1.0", std::nullopt},
        {"1-0:1.0", std::nullopt},
        {"1-256", std::nullopt},
        {"1-", std::nullopt},
        {"1-2.", std::nullopt},
        {"-2", std::nullopt},
        {"usb", std::nullopt},
        {"port", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(port_path_of(c.name), c.port_path);
    }
}

// The numbers are kept as text so that a test can write malformed ones, such as "x" or "zz".
struct FakeUsbDevice {
    std::string entry;
    std::string busnum;
    std::string devnum;
    std::string id_vendor;  // attribute left out when empty
    std::string id_product;
    std::string product;
};

class UsbSystemProfileTest : public ::testing::Test {
  protected:
    std::filesystem::path devices_dir() const { return sys_.path() / "bus/usb/devices"; }

    // Devices live elsewhere in sysfs; the devices folder holds links to them.
    void add(const FakeUsbDevice& device) {
        // The real folders lie side by side, even for devices behind a hub, so the hierarchy can
        // be learned from the entry names but not from the nesting of folders.
        const auto real_dir = sys_.path() / "devices/pci0000:00" / device.entry;
        std::filesystem::create_directories(real_dir);
        std::filesystem::create_directories(devices_dir());
        std::filesystem::create_directory_symlink(real_dir, devices_dir() / device.entry);
        const auto write = [&](const char* name, const std::string& value) {
            // An empty value leaves the file out instead of writing a blank line, so tests can
            // tell a missing attribute from a malformed one.
            if (!value.empty())
                testing::write_file(real_dir / name, value + "\n");
        };
        write("busnum", device.busnum);
        write("devnum", device.devnum);
        write("idVendor", device.id_vendor);
        write("idProduct", device.id_product);
        write("product", device.product);
    }

    testing::TempDir sys_;
};

// Lists a parent before its children and indents by two spaces per level, so a device two levels
// below the root hub starts with four spaces.
std::vector<std::string> tree_lines(const std::vector<UsbDeviceNode>& devices, int depth = 0) {
    std::vector<std::string> lines;
    for (const auto& device : devices) {
        lines.push_back(std::string(depth * 2, ' ') + device.name);
        for (auto& line : tree_lines(device.children, depth + 1))
            lines.push_back(line);
    }
    return lines;
}

TEST_F(UsbSystemProfileTest, BuildsEachBusTreeFromTheRootHub) {
    // Bus 2 is added before bus 1, and 1-1.10 before 1-1.2.4, so the expected order does not
    // simply follow that of creation.
    add({"usb2", "2", "1", "1d6b", "0003", "xHCI Host Controller"});
    add({"usb1", "1", "1", "1d6b", "0002", "xHCI Host Controller"});
    add({"1-1", "1", "2", "05e3", "0610", "USB2.1 Hub"});
    add({"1-1:1.0", "", "", "", "", ""});
    add({"1-1.2", "1", "4", "046d", "c52b", "USB Receiver"});
    add({"1-1.2:1.0", "", "", "", "", ""});
    add({"1-1.10", "1", "6", "05ac", "", ""});
    add({"1-1.2.4", "1", "5", "0781", "5581", "Ultra"});
    add({"1-9", "1", "3", "8087", "0026", "Bluetooth"});
    add({"2-3", "2", "2", "0bda", "8153", "USB 10/100/1000 LAN"});

    const auto profile = usb_system_profile(sys_.path());

    ASSERT_TRUE(profile.has_value()) << profile.error();
    ASSERT_EQ(profile->buses.size(), 2u);
    EXPECT_EQ(profile->buses[0].number, 1);
    // Siblings are ordered by port number: port 2 comes before port 10, which text order would
    // reverse. The line of four spaces is 1-1.10, which has no product name. The interface entries
    // do not appear.
    EXPECT_THAT(tree_lines(profile->buses[0].devices),
                ElementsAre("xHCI Host Controller", "  USB2.1 Hub", "    USB Receiver",
                            "      Ultra", "    ", "  Bluetooth"));
    EXPECT_EQ(profile->buses[1].number, 2);
    EXPECT_THAT(tree_lines(profile->buses[1].devices),
                ElementsAre("xHCI Host Controller", "  USB 10/100/1000 LAN"));

    // Follows the root hub to its first child, entry 1-1.
    const auto& hub = profile->buses[0].devices[0].children[0];
    EXPECT_EQ(hub.bus_number, 1);
    EXPECT_EQ(hub.device_number, 2);
    EXPECT_THAT(hub.port_path, ElementsAre(1));
    EXPECT_THAT(hub.vendor_id, Optional(0x05e3));
    EXPECT_THAT(hub.product_id, Optional(0x0610));
    const auto& unnamed = hub.children[1];
    EXPECT_THAT(unnamed.port_path, ElementsAre(1, 10));
    EXPECT_EQ(unnamed.product_id, std::nullopt);
    EXPECT_THAT(hub.children[0].children[0].port_path, ElementsAre(1, 2, 4));
}

TEST_F(UsbSystemProfileTest, DeviceWithoutItsHubHangsOneLevelHigher) {
    add({"usb1", "1", "1", "1d6b", "0002", "root"});
    // Its hub 1-4 does not exist, so it attaches to the nearest ancestor present, the root hub.
    add({"1-4.1", "1", "7", "05ac", "8104", "orphan"});
    add({"3-2", "3", "2", "05ac", "8105", "no root hub"});

    const auto profile = usb_system_profile(sys_.path());

    ASSERT_TRUE(profile.has_value());
    ASSERT_EQ(profile->buses.size(), 2u);
    EXPECT_THAT(tree_lines(profile->buses[0].devices), ElementsAre("root", "  orphan"));
    // Index 1 is bus 3: buses without devices leave no gap. With no root hub, the device itself
    // becomes the top of the tree.
    EXPECT_THAT(tree_lines(profile->buses[1].devices), ElementsAre("no root hub"));
}

TEST_F(UsbSystemProfileTest, SkipsDevicesWithoutBusOrDeviceNumber) {
    add({"usb1", "1", "1", "1d6b", "0002", "root"});
    add({"1-1", "1", "", "05ac", "8104", "no devnum"});
    add({"1-2", "x", "3", "05ac", "8104", "bad busnum"});
    add({"1-3", "1", "4", "zz", "8104", "bad vendor"});

    const auto profile = usb_system_profile(sys_.path());

    ASSERT_TRUE(profile.has_value());
    // An unreadable vendor costs just that field, whereas a missing device number or a bad bus
    // number drops the device.
    EXPECT_THAT(tree_lines(profile->buses[0].devices), ElementsAre("root", "  bad vendor"));
    EXPECT_EQ(profile->buses[0].devices[0].children[0].vendor_id, std::nullopt);
}

TEST_F(UsbSystemProfileTest, ProductNamesAreUtf8) {
    add({"usb1", "1", "1", "1d6b", "0002", "root"});
    // A lone \xE9 is not valid UTF-8, so it must come back as U+FFFD.
    add({"1-1", "1", "2", "05ac", "8104", "Caf\xE9 Keyboard"});

    const auto profile = usb_system_profile(sys_.path());

    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->buses[0].devices[0].children[0].name, "Caf\xEF\xBF\xBD Keyboard");
}

TEST_F(UsbSystemProfileTest, EmptyDevicesFolderGivesNoBuses) {
    // An existing but empty folder is a success without buses; a missing one is an error, as the
    // next test shows.
    std::filesystem::create_directories(devices_dir());
    const auto profile = usb_system_profile(sys_.path());
    ASSERT_TRUE(profile.has_value());
    EXPECT_THAT(profile->buses, IsEmpty());
}

TEST_F(UsbSystemProfileTest, MissingDevicesFolderFails) {
    EXPECT_FALSE(usb_system_profile(sys_.path()).has_value());
}

// Machines without a USB bus have no devices folder at all: then the error names it.
TEST(UsbSystemProfileOnThisMachine, GivesSaneNumbersOrAnError) {
    const auto profile = usb_system_profile();
    if (!profile) {
        EXPECT_THAT(profile.error(), ::testing::HasSubstr("/sys/bus/usb/devices"));
        // The error is a valid outcome here, and there is no profile to look into.
        return;
    }
    for (const auto& bus : profile->buses) {
        EXPECT_GT(bus.number, 0);
        for (const auto& device : bus.devices)
            EXPECT_EQ(device.bus_number, bus.number);
    }
}

}  // namespace
}  // namespace tolvane::platform
