#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "collectors/collect.hpp"
#include "support/fixtures.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::collectors {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

// The real hardware, video and services collectors; the other sections have tests of their own
// and would only slow this one down with their network checks.
SectionTable hardware_video_services_table() {
    SectionTable table = default_section_table();
    table.network = network_fallback;
    table.vpn = vpn_fallback;
    table.security = security_fallback;
    table.printing = printing_fallback;
    return table;
}

TEST(CollectAllWithoutMacosCommands, GivesEmptyListsAndNoErrors) {
    testing::TempDir empty;
    testing::ScopedEnv path{"PATH", empty.path().string()};
    testing::LogCapture logs;

    const auto report = collect_all(false, hardware_video_services_table());

    EXPECT_THAT(report.hardware.pci_devices, IsEmpty());
    EXPECT_THAT(report.video.gpus, IsEmpty());
    EXPECT_THAT(report.services.units, IsEmpty());
    EXPECT_THAT(report.services.failed_units, IsEmpty());
    EXPECT_EQ(report.services.total_count, 0u);
    // The hardware collector itself ran, not its fallback: this machine's processors are there.
    EXPECT_GT(report.hardware.cpu.threads, 0u);
    EXPECT_GT(report.hardware.memory.total_mb, 0u);
    EXPECT_THAT(report.errors, IsEmpty());

    const auto messages = logs.messages();
    EXPECT_EQ(std::ranges::count(messages, "services/macos: failed to run launchctl list"), 1);
}

TEST(CollectAllWithMacosCommands, TakesTheVideoSectionFromSystemProfiler) {
    const std::filesystem::path fixtures = testing::fixture_path();
    testing::ScopedPathPrefix path{(fixtures / "video" / "bin").string()};
    testing::ScopedEnv output{"TOLVANE_SYSTEM_PROFILER_OUTPUT",
                              (fixtures / "video" / "apple_silicon.json").string()};
    testing::LogCapture logs;

    const auto report = collect_all(false, hardware_video_services_table());

    EXPECT_THAT(report.video.gpus, ElementsAre(Field(&GpuInfo::name, "Apple M2 Pro")));
    EXPECT_THAT(report.errors, IsEmpty());
}

}  // namespace
}  // namespace tolvane::collectors
