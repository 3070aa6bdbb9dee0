#include "collectors/collect.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "collectors/section_runtime.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace tolvane::collectors {
namespace {

using namespace std::chrono_literals;

// Must equal the target that collect_all logs under: frame_lines drops records of other targets,
// so a mismatch would leave it with no lines at all.
constexpr std::string_view TARGET = "tolvane_diagnostic_lib::collectors";

// Only the hostname is read back by the tests; the other fields just fill the record.
SystemInfo test_system() {
    return {.hostname = "test-host",
            .os_name = "macOS",
            .os_version = "Unknown",
            .os_id = "macos",
            .kernel = "6.1",
            .architecture = "x86_64",
            .uptime_secs = 5};
}

/// A table whose every section yields a recognisable record.
SectionTable recognisable_table() {
    // Each section except system sets a value that its fallback lacks, such as the model "Test
    // CPU" against "Unknown" or a total of 3 against 0. A test can therefore tell a collected
    // record from a fallback.
    SectionTable table;
    table.system = test_system;
    table.hardware = [] { return HardwareInfo{.cpu = {.model = "Test CPU", .cores = 4}}; };
    table.network = [] { return NetworkInfo{.dns_resolvers = {"192.0.2.53"}}; };
    table.video = [] { return VideoInfo{.gpus = {GpuInfo{.name = "Test GPU"}}}; };
    table.services = [] { return ServicesInfo{.total_count = 3}; };
    table.vpn = [] { return VpnInfo{.anyconnect_installed = true}; };
    table.security = [] {
        return SecurityInfo{.ninjaone = {.name = "N", .installed = true},
                            .duo_desktop = {.name = "D"}};
    };
    table.printing = [] { return PrintingInfo{.spooler_running = true}; };
    return table;
}

/// The frame's own lines, each as "LEVEL message".
std::vector<std::string> frame_lines(const testing::LogCapture& capture) {
    std::vector<std::string> lines;
    // Starts at the single space before the target, so the padding after a short level name does
    // not matter.
    const std::string marker = std::string(" ") + std::string(TARGET) + "] ";
    for (const auto& record : capture.records()) {
        const auto at = record.find(marker);
        if (at == std::string::npos)
            continue;
        // "[<time> <level padded to 5> <target>] <message>"
        const auto level_start = record.find(' ') + 1;
        // The level runs from the first space to the next one, which drops its padding: "[<time>
        // INFO  <target>] done" gives "INFO", and the line becomes "INFO done". This relies on the
        // time holding no space.
        const std::string level =
            record.substr(level_start, record.find(' ', level_start) - level_start);
        lines.push_back(level + " " + record.substr(at + marker.size()));
    }
    return lines;
}

// Section threads write their "collecting" lines at moments that vary from run to run. Without
// them the remaining lines have a fixed order and can be compared as a list.
std::vector<std::string> without_thread_lines(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& line) {
        return line.starts_with("INFO collect_all: collecting ");
    });
    return lines;
}

// Keeps the order of the errors, which the tests compare as well as the names.
std::vector<std::string> module_names(const std::vector<CollectionError>& errors) {
    std::vector<std::string> names;
    for (const auto& error : errors)
        names.push_back(error.module);
    return names;
}

TEST(CollectAll, WithoutFailuresEverySectionIsAsCollected) {
    testing::LogCapture capture;
    const DiagnosticReport report = collect_all(false, recognisable_table());
    EXPECT_TRUE(report.errors.empty());
    EXPECT_EQ(report.system.hostname, "test-host");
    EXPECT_EQ(report.hardware.cpu.model, "Test CPU");
    EXPECT_EQ(report.network.dns_resolvers, std::vector<std::string>{"192.0.2.53"});
    ASSERT_EQ(report.video.gpus.size(), 1u);
    EXPECT_EQ(report.services.total_count, 3u);
    EXPECT_TRUE(report.vpn.anyconnect_installed);
    EXPECT_TRUE(report.security.ninjaone.installed);
    EXPECT_TRUE(report.printing.spooler_running);
    EXPECT_FALSE(report.collection_timestamp.empty());

    // Read from the running process, so the expected line is right both for root and for a plain
    // user.
    const std::string is_root = ::geteuid() == 0 ? "true" : "false";
    EXPECT_EQ(without_thread_lines(frame_lines(capture)),
              (std::vector<std::string>{
                  "INFO collect_all: privileged=false, is_root=" + is_root,
                  "INFO collect_all: launching all collectors in parallel",
                  "INFO collect_all: all collectors done, 0 errors",
              }));
}

TEST(CollectAll, EverySectionThreadWritesItsFirstLine) {
    testing::LogCapture capture;
    collect_all(false, recognisable_table());
    auto lines = frame_lines(capture);
    std::erase_if(lines, [](const std::string& line) {
        return !line.starts_with("INFO collect_all: collecting ");
    });
    // The threads may log in any order, so the lines are sorted before comparing. Capitals sort
    // before small letters in byte order, which puts VPN ahead of hardware.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "INFO collect_all: collecting VPN info",
                         "INFO collect_all: collecting hardware info",
                         "INFO collect_all: collecting network info",
                         "INFO collect_all: collecting printing info",
                         "INFO collect_all: collecting security info",
                         "INFO collect_all: collecting services info",
                         "INFO collect_all: collecting system info",
                         "INFO collect_all: collecting video info",
                     }));
}

TEST(CollectAll, AFailedVpnSectionBecomesAnErrorAndItsFallback) {
    testing::LogCapture capture;
    SectionTable table = recognisable_table();
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // to return void. The exception's own text must not reach the report, which carries the fixed
    // message checked below.
    table.vpn = []() -> VpnInfo { throw std::runtime_error("vpn probe broke"); };
    const DiagnosticReport report = collect_all(false, table);

    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(report.errors[0].module, "vpn");
    EXPECT_EQ(report.errors[0].message, "Panic during VPN collection");
    // The table's own section would have given true, so false shows that the fallback took its
    // place.
    EXPECT_FALSE(report.vpn.anyconnect_installed);
    EXPECT_EQ(report.hardware.cpu.model, "Test CPU");
    EXPECT_TRUE(report.printing.spooler_running);

    const auto lines = without_thread_lines(frame_lines(capture));
    ASSERT_GE(lines.size(), 2u);
    // The summary with the error count comes first and the errors follow it, so a single error
    // puts the summary second from the end.
    EXPECT_EQ(lines[lines.size() - 2], "INFO collect_all: all collectors done, 1 errors");
    EXPECT_EQ(lines.back(), "ERROR collect_all: error in vpn: Panic during VPN collection");
}

// Printing signals just before it throws, and hardware throws only after that signal, yet hardware
// must come first in both the report and the log.
TEST(CollectAll, ErrorsFollowJoinOrderNotFailureOrder) {
    testing::LogCapture capture;
    std::promise<void> printing_failed;
    // Shared, so that the hardware lambda can hold a copy of its own; a plain future can only be
    // moved.
    auto printing_failed_future = printing_failed.get_future().share();
    SectionTable table = recognisable_table();
    table.printing = [&]() -> PrintingInfo {
        printing_failed.set_value();
        throw std::runtime_error("first in time");
    };
    table.hardware = [printing_failed_future]() -> HardwareInfo {
        // If the signal does not come in time, hardware returns a normal record. The list of
        // errors then lacks it and the test fails without hanging.
        if (!testing::ready_in_time(printing_failed_future))
            return {};
        // Shows that a section may throw a value of any type and still be turned into the same
        // kind of error.
        throw 42;  // not even a std::exception
    };
    const DiagnosticReport report = collect_all(false, table);

    EXPECT_EQ(module_names(report.errors), (std::vector<std::string>{"hardware", "printing"}));
    EXPECT_EQ(report.errors[0].message, "Panic during hardware collection");
    EXPECT_EQ(report.errors[1].message, "Panic during printing collection");
    const auto lines = without_thread_lines(frame_lines(capture));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "ERROR collect_all: error in hardware: Panic during hardware collection");
    EXPECT_EQ(lines.back(),
              "ERROR collect_all: error in printing: Panic during printing collection");
}

// Fails six sections at once and checks each fallback field by field. VPN is left working here, as
// its fallback has a test of its own, and system has no fallback to check.
TEST(CollectAll, FailedSectionsGetTheirFixedFallbackRecords) {
    SectionTable table = recognisable_table();
    table.hardware = []() -> HardwareInfo { throw std::runtime_error("x"); };
    table.network = []() -> NetworkInfo { throw std::runtime_error("x"); };
    table.video = []() -> VideoInfo { throw std::runtime_error("x"); };
    table.services = []() -> ServicesInfo { throw std::runtime_error("x"); };
    table.security = []() -> SecurityInfo { throw std::runtime_error("x"); };
    table.printing = []() -> PrintingInfo { throw std::runtime_error("x"); };
    const DiagnosticReport report = collect_all(false, table);

    EXPECT_EQ(module_names(report.errors),
              (std::vector<std::string>{"hardware", "network", "video", "services", "security",
                                        "printing"}));
    const auto& hardware = report.hardware;
    EXPECT_TRUE(hardware.pci_devices.empty() && hardware.usb_devices.empty() &&
                hardware.disks.empty());
    EXPECT_EQ(hardware.cpu.model, "Unknown");
    // Adding the counts lets one check cover them all: a single non-zero count makes the sum
    // differ from 0.
    EXPECT_EQ(hardware.cpu.cores + hardware.cpu.threads + hardware.cpu.frequency_mhz, 0u);
    EXPECT_EQ(hardware.memory.total_mb + hardware.memory.used_mb + hardware.memory.available_mb +
                  hardware.memory.swap_total_mb + hardware.memory.swap_used_mb,
              0u);

    const auto& network = report.network;
    EXPECT_TRUE(network.interfaces.empty() && network.dns_resolvers.empty() &&
                network.dns_search_domains.empty());
    EXPECT_FALSE(network.wifi || network.default_gateway || network.default_gateway_v6);
    EXPECT_FALSE(network.connectivity.can_ping_gateway_v4 || network.connectivity.can_resolve_dns ||
                 network.connectivity.can_reach_http);
    // Unlike the v4 flag this one is optional, and the fallback leaves it without a value, which
    // is not the same as false.
    EXPECT_EQ(network.connectivity.can_ping_gateway_v6, std::nullopt);
    EXPECT_EQ(network.connectivity.http_target, "");
    EXPECT_EQ(network.connectivity.dns_test_domain, "");

    EXPECT_TRUE(report.video.gpus.empty());
    EXPECT_TRUE(report.services.units.empty() && report.services.failed_units.empty());
    EXPECT_EQ(
        report.services.total_count + report.services.running_count + report.services.failed_count,
        0u);

    for (const auto* agent : {&report.security.ninjaone, &report.security.duo_desktop}) {
        EXPECT_FALSE(agent->installed || agent->running);
        EXPECT_FALSE(agent->service_state || agent->version || agent->details);
    }
    // The table's own agents are called "N" and "D", so these full names can only come from the
    // fallback. They stay filled in although everything else about the agents is blank.
    EXPECT_EQ(report.security.ninjaone.name, "NinjaOne RMM Agent");
    EXPECT_EQ(report.security.duo_desktop.name, "Duo Desktop");

    const auto& printing = report.printing;
    EXPECT_FALSE(printing.spooler_running || printing.spooler_version || printing.default_printer);
    EXPECT_TRUE(printing.printers.empty() && printing.recent_errors.empty());
}

TEST(CollectAll, TheVpnFallbackIsEmpty) {
    const VpnInfo vpn = vpn_fallback();
    EXPECT_FALSE(vpn.anyconnect_installed || vpn.anyconnect_running || vpn.anyconnect_version);
    EXPECT_TRUE(vpn.tun_interfaces.empty() && vpn.vpn_routes.empty() &&
                vpn.anyconnect_paths_found.empty());
}

// The body itself would succeed, so the error can come only from the factory that block_on_section
// calls for its runtime. The exception leaves the section like any other failure and costs only
// the network record.
TEST(CollectAll, ASectionWhoseRunTimeCannotBeBuiltFailsAlone) {
    SectionTable table = recognisable_table();
    table.network = [] {
        auto body = []() -> asio::awaitable<NetworkInfo> { co_return NetworkInfo{}; };
        auto no_runtime = []() -> std::unique_ptr<runtime::Runtime> {
            throw std::runtime_error("no threads left");
        };
        return block_on_section(body(), no_runtime);
    };
    const DiagnosticReport report = collect_all(false, table);
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(report.errors[0].module, "network");
    EXPECT_EQ(report.errors[0].message, "Panic during network collection");
    EXPECT_EQ(report.hardware.cpu.model, "Test CPU");
}

/// Lets each caller on only when `count` callers have arrived, within a bound.
class Rendezvous {
  public:
    // `count` must match the number of callers, and an object serves for one meeting. With 2, the
    // first caller lowers it to 1 and waits, and the second reaches 0 and wakes it. A third would
    // lower it to -1 and wait in vain until the limit.
    explicit Rendezvous(int count) : waiting_for_(count) {}
    bool arrive_and_wait() {
        std::unique_lock lock(mutex_);
        if (--waiting_for_ == 0)
            all_here_.notify_all();
        // The condition is tested before any waiting, so the last caller passes at once. The mutex
        // is released during the wait, which lets the others arrive; false means that the limit
        // ran out first.
        return all_here_.wait_for(lock, 20s, [&] { return waiting_for_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable all_here_;
    int waiting_for_;
};

// Each of the eight sections waits for the other seven before it returns. If they ran one after
// another, the first would wait out the limit alone and throw.
TEST(CollectAll, SectionsRunAtTheSameTime) {
    Rendezvous all_eight(8);
    auto meet = [&all_eight] {
        if (!all_eight.arrive_and_wait())
            throw std::runtime_error("ran alone");
    };
    SectionTable table = recognisable_table();
    // The capture copies the old section before the assignment replaces it; calling table.system
    // from inside the lambda would make it call itself.
    table.system = [meet, system = table.system] {
        meet();
        return system();
    };
    // The comma runs meet() first and then returns the record from `f`, so a failed meeting throws
    // before anything is collected.
    table.hardware = [meet, f = table.hardware] { return meet(), f(); };
    table.network = [meet, f = table.network] { return meet(), f(); };
    table.video = [meet, f = table.video] { return meet(), f(); };
    table.services = [meet, f = table.services] { return meet(), f(); };
    table.vpn = [meet, f = table.vpn] { return meet(), f(); };
    table.security = [meet, f = table.security] { return meet(), f(); };
    table.printing = [meet, f = table.printing] { return meet(), f(); };
    const DiagnosticReport report = collect_all(false, table);
    EXPECT_TRUE(report.errors.empty());
}

// Holds printing back while system fails, and checks that collect_all stays inside until printing
// is released. An earlier exit would leave a section thread running with references to locals that
// are gone.
TEST(CollectAll, ASystemFailureFailsTheCollectionOnlyAfterEveryThreadHasEnded) {
    testing::LogCapture capture;
    std::promise<void> system_failing;
    auto system_failing_future = system_failing.get_future().share();
    std::promise<void> release_printing;
    auto release_printing_future = release_printing.get_future().share();
    // Atomic because a section's thread writes it while the test's thread reads it.
    std::atomic<bool> printing_ended = false;

    SectionTable table = recognisable_table();
    table.system = [&]() -> SystemInfo {
        system_failing.set_value();
        throw std::runtime_error("kernel said no");
    };
    table.printing = [&, release_printing_future]() -> PrintingInfo {
        // Bounded, so that a test that gives up before the release still ends. The result of the
        // wait is ignored: printing finishes either way.
        release_printing_future.wait_for(20s);
        printing_ended = true;
        return {};
    };
    // Runs on another thread so the test can watch the collection while it is blocked. It is
    // declared after everything it refers to: the destructor of a future from std::async waits for
    // the task, so on an early return the collection ends before those locals go.
    auto collection = std::async(std::launch::async, [&] { return collect_all(false, table); });
    ASSERT_TRUE(testing::ready_in_time(system_failing_future));
    // While printing still runs, the failure must not have left collect_all.
    EXPECT_EQ(collection.wait_for(100ms), std::future_status::timeout);
    release_printing.set_value();
    try {
        // get() rethrows here what collect_all threw on the other thread. An exception of another
        // type is not caught below and fails the test as well.
        collection.get();
        ADD_FAILURE() << "the collection did not fail";
    } catch (const CollectionFailed& failure) {
        EXPECT_STREQ(failure.what(), "system collector thread panicked");
    }
    // Printing sets this as its last step before returning, so true here means the failure was
    // held back until that section had done its work.
    EXPECT_TRUE(printing_ended);
    // A failed system section leaves neither the closing summary nor an error line in the log; the
    // exception is the only report of it.
    for (const auto& line : frame_lines(capture)) {
        EXPECT_FALSE(line.starts_with("INFO collect_all: all collectors done")) << line;
        EXPECT_FALSE(line.starts_with("ERROR")) << line;
    }
}

// The argument appears only in the first log line. For a plain user who passes true, that line
// reads "privileged=true, is_root=false" and the report's own field is false.
TEST(CollectAll, PrivilegedReportsTheEffectiveUserNotTheArgument) {
    const bool is_root = ::geteuid() == 0;
    for (const bool argument : {false, true}) {
        // A new capture for each pass, so that the first line looked at below belongs to this
        // call.
        testing::LogCapture capture;
        const DiagnosticReport report = collect_all(argument, recognisable_table());
        EXPECT_EQ(report.privileged, is_root);
        const auto lines = frame_lines(capture);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(),
                  fmt::format("INFO collect_all: privileged={}, is_root={}", argument, is_root));
    }
}

// A section left unset is not a failure: its fallback goes into the report and no error is
// recorded, unlike a section that throws. Only system is set here.
TEST(CollectAll, UnwiredSectionsYieldTheirFallbacksWithoutErrors) {
    SectionTable table;
    table.system = test_system;
    const DiagnosticReport report = collect_all(false, table);
    EXPECT_TRUE(report.errors.empty());
    EXPECT_EQ(report.hardware.cpu.model, "Unknown");
    EXPECT_EQ(report.security.duo_desktop.name, "Duo Desktop");
}

}  // namespace
}  // namespace tolvane::collectors
