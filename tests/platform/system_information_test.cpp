/*
 * Checks the readers for processors, memory, mounts and disks. The fixture writes small proc files
 * into a temporary folder and passes that folder as the root, while the mount parsers and the
 * mount filter are also tested on their own data. A final test reads the real machine and can
 * therefore check only relations between values, not exact figures.
 */
#include "platform/system_information.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_proc_tree.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Two logical processors of an x86 machine, as /proc/cpuinfo shows them (abridged).
constexpr const char* kX86Cpuinfo =
    "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-9750H CPU @ "
    "2.60GHz\ncpu MHz\t\t: 2599.501\nphysical id\t: 0\ncore id\t\t: 0\nflags\t\t: fpu vme\n\n"
    "processor\t: 1\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-9750H CPU @ "
    "2.60GHz\ncpu MHz\t\t: 800.000\nphysical id\t: 0\ncore id\t\t: 0\nflags\t\t: fpu vme\n\n";

// An ARM kernel names neither the model nor the clock.
constexpr const char* kArmCpuinfo =
    "processor\t: 0\nBogoMIPS\t: 48.00\nFeatures\t: fp asimd\nCPU implementer\t: 0x41\n\n"
    "processor\t: 1\nBogoMIPS\t: 48.00\nFeatures\t: fp asimd\nCPU implementer\t: 0x41\n\n";

// GoogleTest builds a new fixture object for every test, so files written by one test are not seen
// by another, and a file that is not written is really absent.
class FakeProc : public ::testing::Test {
  protected:
    void write(const char* name, const std::string& content) {
        testing::write_file(proc_.path() / name, content);
    }

    testing::TempDir proc_;
};

TEST_F(FakeProc, ReadsCpusInOrderWithRoundedClock) {
    write("cpuinfo", kX86Cpuinfo);
    // There is one entry per logical processor, although both share a physical id and core id. The
    // clock is rounded, not cut: 2599.501 becomes 2600.
    EXPECT_THAT(read_cpus(proc_.path()),
                ElementsAre(FieldsAre("Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz", 2600u),
                            FieldsAre("Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz", 800u)));
}

TEST_F(FakeProc, CpusWithoutModelOrClock) {
    write("cpuinfo", kArmCpuinfo);
    // BogoMIPS is not taken as a substitute for the clock, which stays 0.
    EXPECT_THAT(read_cpus(proc_.path()), ElementsAre(FieldsAre("", 0u), FieldsAre("", 0u)));
}

TEST_F(FakeProc, CpuBrandIsUtf8) {
    // The literal is split after \xFF because a hex escape takes in all hex digits that follow,
    // and the C of "CPU" is one. The invalid byte comes back as U+FFFD, the bytes EF BF BD.
    write("cpuinfo",
          "processor\t: 0\nmodel name\t: Virtual \xFF"
          "CPU\n");
    EXPECT_THAT(read_cpus(proc_.path()), ElementsAre(FieldsAre("Virtual \xEF\xBF\xBD"
                                                               "CPU",
                                                               0u)));
}

TEST_F(FakeProc, NoCpuinfoGivesNoCpus) {
    EXPECT_THAT(read_cpus(proc_.path()), IsEmpty());
}

TEST_F(FakeProc, MemoryUsedIsTotalMinusAvailable) {
    write("meminfo",
          "MemTotal:       16777216 kB\nMemFree:         1048576 kB\nMemAvailable:    4194304 kB\n"
          "Buffers:          11220 kB\nSwapTotal:       2097152 kB\nSwapFree:        1048576 kB\n"
          "HugePages_Total:       0\n");
    // The order is total, used, available, swap total, swap free, in bytes. Total is 16777216 *
    // 1024 = 17179869184 and available is 4194304 * 1024 = 4294967296, which leaves 12884901888
    // used. MemFree plays no part when MemAvailable is present.
    EXPECT_THAT(read_memory(proc_.path()),
                FieldsAre(17'179'869'184u, 12'884'901'888u, 4'294'967'296u, 2'147'483'648u,
                          1'073'741'824u));
}

TEST_F(FakeProc, MemoryWithoutAvailableFigureUsesFreeMemory) {
    write("meminfo", "MemTotal:  1024 kB\nMemFree:  256 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n");
    // MemFree stands in for the available figure: 256 kB is 262144 bytes, so 1048576 - 262144 =
    // 786432 are used.
    EXPECT_THAT(read_memory(proc_.path()), FieldsAre(1'048'576u, 786'432u, 262'144u, 0u, 0u));
}

TEST_F(FakeProc, NoMeminfoGivesZeros) {
    EXPECT_THAT(read_memory(proc_.path()), FieldsAre(0u, 0u, 0u, 0u, 0u));
}

TEST(ParseMounts, DecodesOctalEscapesAndSkipsShortLines) {
    // An escape is a backslash and three octal digits: \040 is a space, \134 a backslash and \011
    // a tab. "\04x" falls short of that and stays as written. The last line has no newline and
    // must still be read.
    EXPECT_THAT(parse_mounts("/dev/sdb1 /media/My\\040Disk ext4 rw,relatime 0 0\n"
                             "broken-line\n"
                             "/dev/sdc1 /media/a\\134b\\011c vfat rw 0 0\n"
                             "/dev/sdd1 /media/\\04x ext4 rw 0 0"),
                ElementsAre(FieldsAre("/dev/sdb1", "/media/My Disk", "ext4"),
                            FieldsAre("/dev/sdc1", "/media/a\\b\tc", "vfat"),
                            FieldsAre("/dev/sdd1", "/media/\\04x", "ext4")));
}

TEST(ParseNodevFilesystems, KeepsOnlyTypesWithoutDevice) {
    // In this literal "\text4" is a tab followed by "ext4", a line without the nodev mark. The
    // expected names are in sorted order, not in that of the input.
    EXPECT_THAT(parse_nodev_filesystems("nodev\tsysfs\nnodev\tproc\n\text4\n\tvfat\nnodev\tfuse\n"),
                ElementsAre("fuse", "proc", "sysfs"));
}

TEST(LocalMounts, DropsPseudoFileSystemsAndRepeats) {
    const std::vector<MountEntry> mounts = {
        {"proc", "/proc", "proc"},
        {"/dev/vda", "/", "ext4"},
        {"tmpfs", "/dev/shm", "tmpfs"},
        {"/dev/vda", "/etc/hosts", "ext4"},  // bind mount of the same device
        {"/dev/vdb1", "/data", "xfs"},
        {"/dev/vdc1", "/data", "xfs"},  // mounted over the same point
        {"/dev/sda1", "/boot/efi", "vfat"},
        // FUSE mounts name their subtype; the kernel lists only "fuse" as without device.
        {"user@host:/srv", "/mnt/remote", "fuse.sshfs"},
        {"gvfsd-fuse", "/run/user/1000/gvfs", "fuse.gvfsd-fuse"},
        {"/dev/sdb2", "/media/windows", "fuseblk"},
    };
    // The first mount of a device or mount point wins, so /etc/hosts falls to the earlier /dev/vda
    // and /dev/vdc1 to the earlier /data. "fuse" also covers "fuse.sshfs", but not "fuseblk", so a
    // bare prefix test would wrongly drop /dev/sdb2.
    EXPECT_THAT(
        local_mounts(mounts, {"proc", "tmpfs", "fuse"}),
        ElementsAre(FieldsAre("/dev/vda", "/", "ext4"), FieldsAre("/dev/vdb1", "/data", "xfs"),
                    FieldsAre("/dev/sda1", "/boot/efi", "vfat"),
                    FieldsAre("/dev/sdb2", "/media/windows", "fuseblk")));
}

TEST_F(FakeProc, DisksOfTheMountTableWithTheirCapacities) {
    // A real folder is needed because the capacity is measured at the mount point; the device name
    // need not exist.
    testing::TempDir volume;
    const auto missing = volume.path() / "gone";
    write("filesystems", "nodev\tsysfs\nnodev\ttmpfs\n\text4\n");
    write("mounts",
          "sysfs /sys sysfs rw 0 0\n"
          "/dev/fake1 " +
              volume.path().string() +
              " ext4 rw 0 0\n"
              "tmpfs " +
              volume.path().string() +
              "/t tmpfs rw 0 0\n"
              "/dev/fake2 " +
              missing.string() + " ext4 rw 0 0\n");

    const auto disks = read_disks(proc_.path());

    // Guards the indexing below. The sysfs and tmpfs lines are gone, as the filesystems file marks
    // both as nodev.
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].name, "/dev/fake1");
    EXPECT_EQ(disks[0].mount_point, volume.path().string());
    EXPECT_EQ(disks[0].fs_type, "ext4");
    EXPECT_GT(disks[0].total_bytes, 0u);
    EXPECT_LE(disks[0].available_bytes, disks[0].total_bytes);
    // A mount point that cannot be measured is still listed, with nothing known of its size.
    EXPECT_THAT(disks[1], FieldsAre("/dev/fake2", missing.string(), "ext4", 0u, 0u));
}

TEST_F(FakeProc, NoMountTableGivesNoDisks) {
    EXPECT_THAT(read_disks(proc_.path()), IsEmpty());
}

TEST(SystemInformationOnThisMachine, GivesSaneValues) {
    const auto cpus = read_cpus();
    ASSERT_THAT(cpus, Not(IsEmpty()));

    const auto memory = read_memory();
    EXPECT_GT(memory.total_bytes, 0u);
    EXPECT_LE(memory.available_bytes, memory.total_bytes);
    // Compares fields of one result; a second read could give other figures.
    EXPECT_EQ(memory.used_bytes, memory.total_bytes - memory.available_bytes);
    EXPECT_LE(memory.swap_free_bytes, memory.swap_total_bytes);

    for (const auto& disk : read_disks()) {
        // Adds the mount point to failure messages, which would otherwise not tell which disk was
        // wrong.
        SCOPED_TRACE(disk.mount_point);
        EXPECT_FALSE(disk.name.empty());
        EXPECT_LE(disk.available_bytes, disk.total_bytes);
        EXPECT_NE(disk.fs_type, "proc");
        EXPECT_NE(disk.fs_type, "tmpfs");
    }
}

}  // namespace
}  // namespace tolvane::platform
