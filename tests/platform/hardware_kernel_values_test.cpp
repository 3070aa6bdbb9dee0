/*
 * Checks the processor count and memory size that are derived from the cpuinfo and meminfo files
 * of a proc tree. The fixture writes those files into a temporary directory and reads the values
 * back as integers of a given width; the last test reads the running machine instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fake_proc_tree.hpp"
#include "platform/kernel_values.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::platform {
namespace {

using ::testing::Optional;

// Builds the block of one logical processor, closed by a blank line. An empty id leaves its line
// out, as on machines that report none.
std::string cpuinfo_entry(int processor, const std::string& physical_id,
                          const std::string& core_id) {
    std::string entry = "processor\t: " + std::to_string(processor) + "\nmodel name\t: Xeon\n";
    if (!physical_id.empty())
        entry += "physical id\t: " + physical_id + "\n";
    if (!core_id.empty())
        entry += "core id\t\t: " + core_id + "\n";
    return entry + "\n";
}

class HardwareKernelValues : public ::testing::Test {
  protected:
    std::optional<std::uint32_t> physical_cpus(const std::string& cpuinfo) {
        testing::write_file(proc_.path() / "cpuinfo", cpuinfo);
        return read_kernel_integer<std::uint32_t>(KernelValues{proc_.path()}, HW_PHYSICALCPU);
    }

    testing::TempDir proc_;
};

TEST_F(HardwareKernelValues, PhysicalCpusAreDistinctSocketCorePairs) {
    // Two sockets with two cores each, every core with two hardware threads.
    std::string cpuinfo;
    int processor = 0;
    for (const char* socket : {"0", "1"}) {
        // Core ids repeat in each socket. The 8 entries hold 2 distinct core ids but 4 distinct
        // pairs, so counting threads or core ids alone gives a wrong number.
        for (const char* core : {"0", "1", "0", "1"})
            cpuinfo += cpuinfo_entry(processor++, socket, core);
    }
    EXPECT_THAT(physical_cpus(cpuinfo), Optional(4u));
}

TEST_F(HardwareKernelValues, PhysicalCpusAbsentWithoutCoreIds) {
    // Without ids the value is absent; the two processors are not counted in their place.
    EXPECT_EQ(physical_cpus(cpuinfo_entry(0, "", "") + cpuinfo_entry(1, "", "")), std::nullopt);
    EXPECT_EQ(physical_cpus(""), std::nullopt);
}

TEST_F(HardwareKernelValues, MemorySizeIsTotalMemoryInBytes) {
    testing::write_file(proc_.path() / "meminfo", "MemTotal:       16777216 kB\nMemFree: 1 kB\n");
    const KernelValues values{proc_.path()};
    // 16777216 kB times 1024 is 17179869184 bytes, which does not fit in 32 bits.
    EXPECT_THAT(read_kernel_integer<std::uint64_t>(values, HW_MEMSIZE), Optional(17'179'869'184u));
    // Read into an integer of another size, as sysctl would refuse it.
    EXPECT_EQ(read_kernel_integer<std::uint32_t>(values, HW_MEMSIZE), std::nullopt);
}

TEST_F(HardwareKernelValues, MemorySizeAbsentWithoutMeminfo) {
    EXPECT_EQ(read_kernel_integer<std::uint64_t>(KernelValues{proc_.path()}, HW_MEMSIZE),
              std::nullopt);
}

TEST(HardwareKernelValuesOnThisMachine, AreSane) {
    const KernelValues values;
    const auto memory = read_kernel_integer<std::uint64_t>(values, HW_MEMSIZE);
    ASSERT_TRUE(memory.has_value());
    // The bound is 64 MiB in bytes. A size left in kB would fail it on many machines: 16 GiB is
    // just 16777216 kB.
    EXPECT_GT(*memory, 64ull << 20);
    // The core count may be absent, since some processors list no core ids; the memory size may
    // not.
    if (const auto cores = read_kernel_integer<std::uint32_t>(values, HW_PHYSICALCPU)) {
        EXPECT_GT(*cores, 0u);
    }
}

}  // namespace
}  // namespace tolvane::platform
