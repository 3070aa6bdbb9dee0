/*
 * Checks the system section: macos_long_name by itself, then collect_system over kernel values
 * supplied by the tests. The fixture writes host name, kernel release and boot time as files in a
 * temporary tree, while product version and machine name are defined as producers of raw bytes. A
 * test takes a KernelValues from kernel(), adds its producers and passes it in. The last test
 * reads the real machine instead and expects what a Linux host gives.
 */
#include "collectors/system/system.hpp"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <ctime>

#include "support/files.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::collectors {
namespace {

TEST(MacosLongName, TheFirstMatchingPrefixNamesTheRelease) {
    const std::pair<const char*, const char*> cases[] = {
        {"15.1", "macOS 15.1 Sequoia"},
        {"14.5", "macOS 14.5 Sonoma"},
        {"11", "macOS 11 Big Sur"},
        {"10.16", "macOS 10.16 Big Sur"},
        {"10.15.7", "macOS 10.15.7 Catalina"},
        {"10.10.5", "OS X 10.10.5 Yosemite"},
        {"10.9.5", "OS X 10.9.5 Mavericks"},
        {"10.7", "Mac OS X 10.7 Lion"},
        {"10.1.5", "Mac OS X 10.1.5 Puma"},
        {"10.0", "Mac OS X 10.0 Cheetah"},
        {"150.1", "macOS 150.1 Sequoia"},  // a text prefix, not a number
        {"26.0", "macOS 26.0"},
        {"16.0", "macOS 16.0"},
        {"1", "macOS 1"},  // shorter than every prefix
        {"", "macOS "},
    };
    for (const auto& [version, expected] : cases) {
        EXPECT_EQ(macos_long_name(version), expected) << version;
    }
}

class SystemOnAFakeKernel : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(proc_.path() / "sys/kernel");
        write("sys/kernel/hostname", "mac-mini\n");
        write("sys/kernel/osrelease", "23.5.0\n");
        // The boot time lies 1000 seconds back, in the btime form of /proc/stat, so the uptime
        // read later is at least 1000.
        write("stat", "btime " + std::to_string(std::time(nullptr) - 1000) + "\n");
    }
    void write(const std::string& relative, const std::string& content) {
        testing::write_file(proc_.path() / relative, content);
    }
    // Gives a new object over the same tree on each call, so a producer defined for one case does
    // not carry over to the next.
    platform::KernelValues kernel() const { return platform::KernelValues(proc_.path()); }
    // The lambda holds its own copy of the string, so it outlives the caller's temporary.
    static platform::KernelValues::Producer bytes(std::string value) {
        return [value] { return std::optional<std::string>(value); };
    }

    testing::TempDir proc_;
};

TEST_F(SystemOnAFakeKernel, EveryFieldFromItsKernelValue) {
    auto values = kernel();
    // The explicit length 5 keeps the trailing NUL in the value, which a plain literal would lose.
    // The NUL must be gone from os_version.
    values.define("kern.osproductversion", bytes(std::string("14.5\0", 5)));
    values.define("hw.machine", bytes(std::string("arm64\0", 6)));
    const SystemInfo info = collect_system(values);
    EXPECT_EQ(info.hostname, "mac-mini");
    EXPECT_EQ(info.kernel, "23.5.0");
    EXPECT_EQ(info.os_name, "macOS 14.5 Sonoma");
    EXPECT_EQ(info.os_version, "14.5");
    EXPECT_EQ(info.os_id, "macos");
    EXPECT_EQ(info.architecture, "arm64");
    EXPECT_GE(info.uptime_secs, 1000u);
    EXPECT_LE(info.uptime_secs, 1100u);
}

TEST_F(SystemOnAFakeKernel, UnreadableValuesTakeTheirFallbacks) {
    // The absent tree removes host name, release and boot time at once. The product version is
    // left undefined, and hw.machine is defined but yields nothing.
    platform::KernelValues values(proc_.path() / "missing");
    values.define("hw.machine", [] { return std::optional<std::string>(); });
    const SystemInfo info = collect_system(values);
    EXPECT_EQ(info.hostname, "unknown");
    EXPECT_EQ(info.kernel, "unknown");
    // Without a version the name is macOS alone, so the fallback text Unknown must not be appended
    // to it.
    EXPECT_EQ(info.os_name, "macOS");
    EXPECT_EQ(info.os_version, "Unknown");
    EXPECT_EQ(info.os_id, "macos");
    EXPECT_EQ(info.architecture, "aarch64");
    EXPECT_EQ(info.uptime_secs, 0u);
}

// The limit includes the NUL: 31 characters and a NUL make exactly 32 bytes and pass, while 32
// characters leave no room for one and give the fallback.
TEST_F(SystemOnAFakeKernel, TheMachineNameMustEndWithinThirtyTwoBytes) {
    const std::pair<std::string, const char*> cases[] = {
        {std::string(31, 'm') + '\0', "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"},
        {std::string(32, 'm'), "aarch64"},         // fills the buffer, no NUL
        {std::string(40, 'm') + '\0', "aarch64"},  // does not fit
        {std::string("x\xff\0", 3), "aarch64"},    // not UTF-8
        {std::string("x86_64\0", 7), "x86_64"},
    };
    for (const auto& [machine, expected] : cases) {
        auto values = kernel();
        values.define("hw.machine", bytes(machine));
        EXPECT_EQ(collect_system(values).architecture, expected) << machine;
    }
}

TEST_F(SystemOnAFakeKernel, ABootTimeInTheFutureGivesZeroUptime) {
    // Overwrites the boot time from SetUp. The difference would be about -100000 seconds, and it
    // has to come out as 0 instead of wrapping to a huge number.
    write("stat", "btime " + std::to_string(std::time(nullptr) + 100000) + "\n");
    EXPECT_EQ(collect_system(kernel()).uptime_secs, 0u);
}

TEST(CollectSystem, ReadsThisMachine) {
    const SystemInfo info = collect_system();
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    char host[256] = {};
    // Passing one byte less than the buffer keeps the last byte zero, so host is terminated even
    // if the name is cut.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(info.hostname, host);
    EXPECT_EQ(info.kernel, names.release);
    EXPECT_EQ(info.architecture, names.machine);
    // Linux has no OS product version.
    EXPECT_EQ(info.os_name, "macOS");
    EXPECT_EQ(info.os_version, "Unknown");
    EXPECT_GT(info.uptime_secs, 0u);
}

}  // namespace
}  // namespace tolvane::collectors
