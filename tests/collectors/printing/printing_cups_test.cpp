/*
 * Runs collect_printing against four CUPS situations: a private cupsd with printers, one without,
 * a socket path nobody listens on, and a listener that never answers. CUPS_SERVER steers libcups
 * to the socket under test; PrivateCupsd sets it for itself, the other tests through a ScopedEnv
 * that has to stay alive during the collection. Each test finishes its set-up first, opens a
 * LogCapture, collects, and then checks the returned PrintingInfo. The last two tests run without
 * a scheduler and look only at the error logs.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>

#include "collectors/printing/printing.hpp"
#include "fixtures.hpp"
#include "private_cupsd.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "support/wait.hpp"

namespace tolvane::collectors {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using tolvane::testing::LogCapture;
using tolvane::testing::PrivateCupsd;
using tolvane::testing::ScopedEnv;
using tolvane::testing::TempDir;

// Both texts are compared with the collector's log output, so a renamed log target or a reworded
// warning has to be changed here as well.
constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib::collectors::printing::cups";
constexpr std::string_view LISTING_WARNING =
    "printing: failed to get CUPS destinations: Failed to get destinations from CUPS server";

// Nothing creates these two paths, so a driver can come only from what CUPS reports, and
// recent_errors stays empty unless a test puts its own paths in error_logs.
PrintingSources sources_without_logs(const std::filesystem::path& dir) {
    return {.ppd_dir = dir / "ppd",
            .error_logs = {dir / "no_error_log"},
            .cups_time_limit = std::chrono::seconds{5}};
}

// The pointer refers to an element of info.printers, so it is valid only while that PrintingInfo
// lives. An unknown name gives nullptr, which callers assert against before reading fields.
const PrinterInfo* find_printer(const PrintingInfo& info, std::string_view name) {
    for (const PrinterInfo& printer : info.printers) {
        if (printer.name == name)
            return &printer;
    }
    return nullptr;
}

// Level, target and message must all occur in one and the same record, and nothing may follow the
// message.
bool logged_listing_warning(const LogCapture& capture) {
    for (const std::string& record : capture.records()) {
        if (record.find(" WARN  ") != std::string::npos &&
            record.find(LOG_TARGET) != std::string::npos && record.ends_with(LISTING_WARNING)) {
            return true;
        }
    }
    return false;
}

// Leaves spooler_version out on purpose of the shared checks: a scheduler without printers meets
// all of these and still reports a version.
void expect_spooler_failure(const PrintingInfo& info, const LogCapture& capture) {
    EXPECT_FALSE(info.spooler_running);
    EXPECT_THAT(info.printers, IsEmpty());
    EXPECT_EQ(info.default_printer, std::nullopt);
    EXPECT_TRUE(logged_listing_warning(capture));
}

// libcups also looks for printers on the local network (DNS-SD through the system bus); a bus
// that cannot be reached keeps every test off the network. Schedulers started by a test
// inherit it.
class PrintingCups : public ::testing::Test {
  protected:
    // Must stay declared before no_system_bus_, whose initializer uses this path; members are
    // initialized in declaration order.
    TempDir bus_dir_;
    ScopedEnv no_system_bus_{"DBUS_SYSTEM_BUS_ADDRESS",
                             "unix:path=" + (bus_dir_.path() / "no-bus").string()};
};

// The three queues vary state and accepting independently: office is idle and accepts, lab is
// disabled but accepts, frontdesk is idle but rejects. Deriving one value from the other would
// fail on lab or frontdesk.
TEST_F(PrintingCups, ReportsThePrintersOfARunningScheduler) {
    const PrivateCupsd cupsd;
    // The PrivateCupsd constructor records a failed start instead of throwing, so this check has
    // to come before the first admin call.
    ASSERT_TRUE(cupsd.ready()) << cupsd.problem();
    const std::string ppd = (tolvane::testing::printing_fixtures() / "tolvane-test.ppd").string();
    // After -p, the -E option enables the queue and lets it accept jobs; before -p it would ask
    // for encryption instead. The file: device works because the private configuration sets
    // FileDevice Yes.
    ASSERT_EQ(cupsd.admin("lpadmin", {"-p", "office", "-E", "-v", "file:///dev/null", "-P", ppd}),
              0);
    ASSERT_EQ(cupsd.admin("lpadmin",
                          {"-p", "lab", "-E", "-v", "ipp://localhost/printers/never", "-m", "raw"}),
              0);
    ASSERT_EQ(cupsd.admin("lpadmin", {"-p", "frontdesk", "-E", "-v", "file:///dev/null"}), 0);
    ASSERT_EQ(cupsd.admin("cupsdisable", {"lab"}), 0);
    ASSERT_EQ(cupsd.admin("cupsreject", {"frontdesk"}), 0);
    ASSERT_EQ(cupsd.admin("lpadmin", {"-d", "office"}), 0);

    const LogCapture capture;
    const PrintingInfo info = collect_printing(sources_without_logs(cupsd.socket().parent_path()));

    EXPECT_TRUE(info.spooler_running);
    ASSERT_TRUE(info.spooler_version.has_value());
    EXPECT_THAT(*info.spooler_version, MatchesRegex("[0-9]+\\.[0-9]+.*"));
    EXPECT_EQ(info.default_printer, "office");
    EXPECT_THAT(info.recent_errors, IsEmpty());
    // A successful collection logs nothing under this prefix, neither the listing warning nor
    // another one.
    EXPECT_FALSE(capture.contains("printing:"));
    ASSERT_EQ(info.printers.size(), 3u);

    const PrinterInfo* office = find_printer(info, "office");
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(office->state, "idle");
    EXPECT_TRUE(office->accepting);
    EXPECT_EQ(office->uri, "file:///dev/null");
    // The sources' ppd folder does not exist here, so this text must have reached the collector
    // through CUPS, from the PPD given to lpadmin.
    EXPECT_EQ(office->driver, "Tolvane Test Printer, 1.0");

    const PrinterInfo* lab = find_printer(info, "lab");
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(lab->state, "disabled");
    EXPECT_TRUE(lab->accepting);
    EXPECT_EQ(lab->uri, "ipp://localhost/printers/never");
    // Only the presence of a driver is checked, as CUPS itself picks the text for a queue set up
    // without a PPD file.
    EXPECT_TRUE(lab->driver.has_value());

    const PrinterInfo* frontdesk = find_printer(info, "frontdesk");
    ASSERT_NE(frontdesk, nullptr);
    EXPECT_EQ(frontdesk->state, "idle");
    EXPECT_FALSE(frontdesk->accepting);
    EXPECT_EQ(frontdesk->uri, "file:///dev/null");
    EXPECT_TRUE(frontdesk->driver.has_value());

    // Collecting again after one change shows that the earlier false came from cupsreject and that
    // the second call asks the scheduler afresh.
    ASSERT_EQ(cupsd.admin("cupsaccept", {"frontdesk"}), 0);
    const PrintingInfo again = collect_printing(sources_without_logs(cupsd.socket().parent_path()));
    frontdesk = find_printer(again, "frontdesk");
    ASSERT_NE(frontdesk, nullptr);
    EXPECT_TRUE(frontdesk->accepting);
}

// An empty printer list is treated like a failed listing, warning included, although cupsd
// answers.
TEST_F(PrintingCups, SchedulerWithoutPrintersCountsAsNotRunning) {
    const PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.ready()) << cupsd.problem();

    const LogCapture capture;
    const PrintingInfo info = collect_printing(sources_without_logs(cupsd.socket().parent_path()));

    expect_spooler_failure(info, capture);
    EXPECT_TRUE(info.spooler_version.has_value());
}

TEST_F(PrintingCups, NoSchedulerAtAll) {
    const TempDir dir;
    // No socket file is ever made at this path, so connecting fails.
    const ScopedEnv server{"CUPS_SERVER", (dir.path() / "cups.sock").string()};

    const LogCapture capture;
    const PrintingInfo info = collect_printing(sources_without_logs(dir.path()));

    expect_spooler_failure(info, capture);
}

/// A socket that takes connections (the kernel queues them) and never answers.
class SilentListener {
  public:
    explicit SilentListener(const std::filesystem::path& path)
        : fd_{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)} {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        // The && chain stops at the first failing step, and the constructor reports that only
        // through listening(), which the test has to assert. Nothing calls accept: a client's
        // connect still succeeds, and the client is left waiting for a reply.
        listening_ =
            fd_ >= 0 &&
            ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(fd_, 16) == 0;
    }
    ~SilentListener() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool listening() const { return listening_; }

  private:
    int fd_;
    bool listening_ = false;
};

TEST_F(PrintingCups, SilentSchedulerGivesTheFailureWithinTheBound) {
    const TempDir dir;
    const SilentListener listener{dir.path() / "cups.sock"};
    ASSERT_TRUE(listener.listening());
    const ScopedEnv server{"CUPS_SERVER", (dir.path() / "cups.sock").string()};
    PrintingSources sources = sources_without_logs(dir.path());
    // With the usual five seconds, the limits of three requests alone would add up to the 15
    // seconds allowed below.
    sources.cups_time_limit = std::chrono::seconds{1};

    const LogCapture capture;
    // A steady clock keeps adjustments of the system time out of the measurement.
    const auto start = std::chrono::steady_clock::now();
    const PrintingInfo info = collect_printing(sources);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    expect_spooler_failure(info, capture);
    EXPECT_GE(elapsed, sources.cups_time_limit);  // it did wait on this listener
    // Three requests, each bounded by the limit plus libcups' own one-second waits.
    EXPECT_LT(elapsed, std::chrono::seconds{15});
}

// No scheduler runs here, which shows that the logs are read even when listing the printers fails.
TEST_F(PrintingCups, RecentErrorsComeFromTheGivenLogs) {
    const TempDir dir;
    const ScopedEnv server{"CUPS_SERVER", (dir.path() / "cups.sock").string()};
    PrintingSources sources = sources_without_logs(dir.path());
    const std::filesystem::path logs = tolvane::testing::printing_fixtures() / "logs";
    // The first log is rejected for its encoding, so the expected line can come only from the
    // second.
    sources.error_logs = {logs / "not-utf8.log", logs / "fallback.log"};

    const LogCapture capture;
    const PrintingInfo info = collect_printing(sources);

    EXPECT_THAT(info.recent_errors,
                ElementsAre("E [17/Dec/2026:14:00:01 +0000] Unable to open device: failed"));
}

TEST_F(PrintingCups, AnErrorLogFifoWithoutWriterStillEndsTheSection) {
    const TempDir dir;
    const ScopedEnv server{"CUPS_SERVER", (dir.path() / "cups.sock").string()};
    PrintingSources sources = sources_without_logs(dir.path());
    sources.error_logs = {dir.path() / "error_log", dir.path() / "error.log"};
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open of this
    // log would hang the collection.
    ASSERT_EQ(::mkfifo(sources.error_logs[0].c_str(), 0600), 0);
    std::filesystem::copy_file(tolvane::testing::printing_fixtures() / "logs" / "fallback.log",
                               sources.error_logs[1]);

    const LogCapture capture;
    // A future from std::async waits for its task when destroyed, so a stuck collection would hang
    // the test even after a failed check. That is why the reader is released below before get().
    auto collecting = std::async(std::launch::async, [&] { return collect_printing(sources); });
    const bool in_time = tolvane::testing::ready_in_time(collecting);
    // O_NONBLOCK makes this open fail at once if no reader is waiting, instead of blocking this
    // thread too.
    if (!in_time)  // a writer that comes and goes lets a waiting open go, so the test ends
        ::close(::open(sources.error_logs[0].c_str(), O_WRONLY | O_NONBLOCK));
    EXPECT_TRUE(in_time);

    EXPECT_THAT(collecting.get().recent_errors,
                ElementsAre("E [17/Dec/2026:14:00:01 +0000] Unable to open device: failed"));
}

}  // namespace
}  // namespace tolvane::collectors
