// Collectors on a machine whose files and programs have grown odd: each case ends in time, with
// its result, and where memory is the point, with a peak that does not follow the input's size.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "collectors/command.hpp"
#include "collectors/network/connectivity.hpp"
#include "collectors/printing/error_log.hpp"
#include "collectors/printing/ppd_model.hpp"
#include "collectors/printing/printer_info.hpp"
#include "collectors/section_runtime.hpp"
#include "platform/resolv_conf.hpp"
#include "platform/unique_fd.hpp"
#include "support/child_process.hpp"
#include "support/fixtures.hpp"
#include "support/memory.hpp"
#include "support/scoped_env.hpp"
#include "support/wait.hpp"

namespace tolvane::collectors {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

constexpr std::uint64_t GIB = std::uint64_t{1} << 30;

/// Writes `text` at `offset` of `path`; the bytes before it that were never written stay holes,
/// so a file of gigabytes costs the checkout and the disk nothing.
void write_at(const fs::path& path, std::uint64_t offset, std::string_view text) {
    const platform::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.open()) << path;
    ASSERT_EQ(::pwrite(file.get(), text.data(), text.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(text.size()));
}

/// Makes the file `size` bytes long, the new part a hole.
void grow_to(const fs::path& path, std::uint64_t size) {
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
}

/// Grows a file from another thread as fast as it can, as `yes >> file` does, until stopped:
/// holes of 16 MiB, each followed by the same numbered problem lines, up to a cap that keeps a
/// reader without a bound from taking the machine down.
class GrowingFile {
  public:
    static constexpr int LINES_PER_STEP = 25;  // more than a log's reader examines

    explicit GrowingFile(fs::path path) : path_(std::move(path)) {
        grow();
        writer_ = std::thread([this] {
            while (!stop_ && size_ < GIB)
                grow();
        });
    }
    ~GrowingFile() {
        stop_ = true;
        writer_.join();
    }

    static std::string line(int number) {
        return "E [18/Dec/2026:03:00:00 +0000] growing error " + std::to_string(number);
    }

  private:
    void grow() {
        std::string lines;
        for (int number = 1; number <= LINES_PER_STEP; ++number)
            lines += line(number) + "\n";
        // One write within one page, so a reader sees the file end before or after all of it.
        constexpr std::uint64_t PAGE = 4096;
        const std::uint64_t at = (size_ + (16 << 20) + PAGE - 1) / PAGE * PAGE;
        write_at(path_, at, lines);
        size_ = at + lines.size();
    }

    fs::path path_;
    std::atomic<bool> stop_{false};
    std::uint64_t size_ = 0;  // the writer's own
    std::thread writer_;
};

std::string fixture(const std::string& name) {
    return testing::fixture_path("command/" + name).string();
}

using Operation = std::function<void()>;

/// What a row's time limit holds: the processor time of work (reading, copying), spent by this
/// process and the programs it ran, which other work beside it on the machine does not stretch;
/// or the wall-clock time of a wait (on a program, a peer, a file that never ends).
enum class Timed { work, wait };

struct Row {
    const char* name;
    /// Lays out the case's files in the folder and returns the measured operation, which checks
    /// its own result.
    std::function<Operation(const fs::path& dir)> prepare;
    std::chrono::milliseconds time_limit;
    Timed timed;
    /// How far the peak may rise above what the process held before the operation; nothing where
    /// memory is not the point.
    std::optional<std::size_t> peak_rise_mib;
};

Operation huge_cups_log(const fs::path& dir) {
    std::string tail;
    for (int line = 1; line <= 25; ++line) {
        const bool problem = line == 3 || line == 22 || line == 25;
        tail += problem ? "E [18/Dec/2026:03:00:00 +0000] Filter failed on line "
                        : "I [18/Dec/2026:03:00:00 +0000] Job queued on line ";
        tail += std::to_string(line) + "\n";
    }
    write_at(dir / "error_log", 3 * GIB, tail);  // debug logging, never rotated
    write_at(dir / "error.log", 0, "E fallback error\n");
    return [dir] {
        const std::vector<fs::path> logs = {dir / "error_log", dir / "error.log"};
        EXPECT_THAT(read_recent_cups_errors(logs),
                    ElementsAre("E [18/Dec/2026:03:00:00 +0000] Filter failed on line 25",
                                "E [18/Dec/2026:03:00:00 +0000] Filter failed on line 22"));
    };
}

Operation huge_ppd(const fs::path& dir) {
    write_at(dir / "big.ppd", 0, "*PPD-Adobe: \"4.3\"\n*NickName: \"Acme Laser 9000\"\n");
    grow_to(dir / "big.ppd", 2 * GIB);
    return [dir] { EXPECT_EQ(printer_info({.name = "big"}, dir).driver, "Acme Laser 9000"); };
}

Operation huge_resolv_conf(const fs::path& dir) {
    write_at(dir / "resolv.conf", 0, "nameserver 192.0.2.53\n");
    grow_to(dir / "resolv.conf", GIB);
    // Past its bound the file reads as unreadable, as a broken configuration does.
    return [dir] { EXPECT_FALSE(platform::read_resolv_conf(dir / "resolv.conf").has_value()); };
}

Operation growing_file(const fs::path& dir) {
    const fs::path file = dir / "error_log";
    // The log's last 20 lines as far as it reached when opened: whole, newest first.
    std::vector<std::string> last_lines;
    for (int number = GrowingFile::LINES_PER_STEP; last_lines.size() < 20; --number)
        last_lines.push_back(GrowingFile::line(number));
    auto growing = std::make_shared<GrowingFile>(file);
    return [file, growing, last_lines] {
        const std::vector<fs::path> logs = {file};
        EXPECT_EQ(read_recent_cups_errors(logs), last_lines);
        EXPECT_FALSE(platform::read_resolv_conf(file).has_value());
        EXPECT_EQ(read_ppd_model(file), std::nullopt);
    };
}

Operation stray_stderr_holder(const fs::path& dir) {
    const fs::path pid_file = dir / "holder.pid";
    return [pid_file] {
        EXPECT_EQ(run_command(fixture("stray_stderr_holder"), {pid_file.string()}, 10s), "done\n");
        // The holder sits in a session of its own, out of the command's process group.
        ASSERT_TRUE(testing::eventually([&] { return fs::exists(pid_file); }));
        pid_t holder = 0;
        std::ifstream(pid_file) >> holder;
        ASSERT_GT(holder, 0);
        ::kill(holder, SIGKILL);
    };
}

/// How long the flooding programs may run: far above their time under a sanitizer on a busy
/// machine, since these rows hold the output bound; command_test.cpp holds the time bound.
constexpr std::chrono::minutes FLOOD_TIME_LIMIT{4};

/// A program that writes exactly `limit` bytes to standard output, run with that bound.
std::function<Operation(const fs::path&)> output_at_the_bound(std::size_t limit) {
    return [limit](const fs::path&) -> Operation {
        return [limit] {
            const auto output = run_command(fixture("flood_stdout"), {std::to_string(limit)},
                                            FLOOD_TIME_LIMIT, limit);
            ASSERT_TRUE(output.has_value());
            EXPECT_EQ(output->size(), limit);
        };
    };
}

/// A program that writes `size` bytes of 0xFF, each invalid UTF-8 and so replaced by U+FFFD's
/// three bytes.
Operation output_of_invalid_bytes(const fs::path&) {
    constexpr std::size_t size = std::size_t{32} << 20;
    return [] {
        const auto output = run_command(fixture("flood_stdout"), {std::to_string(size), "\\377"},
                                        FLOOD_TIME_LIMIT, size);
        ASSERT_TRUE(output.has_value());
        ASSERT_EQ(output->size(), 3 * size);
        EXPECT_EQ(output->find_first_not_of("\xEF\xBF\xBD"), std::string::npos);
    };
}

/// Runs the probe program with `arguments` and the FIFO it makes last, and checks what it says.
void run_probe(std::vector<std::string> arguments, const fs::path& fifo,
               const std::map<std::string, std::string>& environment, std::string_view expected) {
    arguments.insert(arguments.begin(), FIFO_RESOLVER_PROBE);
    arguments.push_back(fifo);
    testing::ChildProcess probe(arguments, environment);
    const auto said = probe.wait_for_line([](std::string_view) { return true; }, 20s);
    ASSERT_TRUE(said.has_value()) << "the check did not end";
    if (said->starts_with("skip"))
        GTEST_SKIP() << *said;
    EXPECT_EQ(*said, expected);
    EXPECT_EQ(probe.wait_for_exit(5s), 0);
}

Operation http_while_the_resolver_never_answers(const fs::path& dir) {
    return [dir] {
        run_probe({"http", "http://tolvane-probe.invalid/"}, dir / "resolv.conf", {}, "http=false");
    };
}

/// The check's own configuration and hosts file answer; the system's file is never opened.
Operation dns_check_beside_a_system_configuration_that_never_ends(const fs::path& dir) {
    write_at(dir / "own-resolv.conf", 0, "nameserver 127.0.0.1\n");
    write_at(dir / "hosts", 0, "192.0.2.7 tolvane-probe.test\n");
    return [dir] {
        run_probe({"dns", "tolvane-probe.test", dir / "own-resolv.conf"}, dir / "resolv.conf",
                  {{"CARES_HOSTS", dir / "hosts"}}, "dns=true");
    };
}

/// The hosts file passed over, the check goes on to its name server, which refuses.
Operation dns_check_while_the_hosts_file_never_ends(const fs::path& dir) {
    write_at(dir / "own-resolv.conf", 0, "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    return [dir] {
        run_probe({"hosts", "tolvane-probe.test", dir / "own-resolv.conf"}, dir / "hosts", {},
                  "hosts=false");
    };
}

/// The hosts file is read to its end a line at a time, whatever its size: its entry at the top
/// answers, and the line of 1 GiB after it is passed over without being held.
Operation dns_check_with_a_hosts_file_of_1_gib(const fs::path& dir) {
    write_at(dir / "own-resolv.conf", 0, "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    write_at(dir / "hosts", 0, "192.0.2.7 tolvane-probe.test\n");
    grow_to(dir / "hosts", GIB);
    return [dir] {
        const testing::ScopedEnv hosts("CARES_HOSTS", (dir / "hosts").string());
        auto check = check_dns("tolvane-probe.test", {.resolv_conf = dir / "own-resolv.conf"});
        EXPECT_TRUE(block_on_section(std::move(check)));
    };
}

const Row ROWS[] = {
    {"CupsLogOf3GiB", huge_cups_log, 1s, Timed::work, 16},
    {"PpdOf2GiBWithTheModelNearItsTop", huge_ppd, 1s, Timed::work, 16},
    {"ResolvConfOf1GiB", huge_resolv_conf, 1s, Timed::work, 16},
    {"FileGrowingWhileRead", growing_file, 2s, Timed::work, 32},
    {"CommandLeavingAStrayHolderOfStandardError", stray_stderr_holder, 3s, Timed::wait,
     std::nullopt},
    {"StandardOutputAtTheBound", output_at_the_bound(RUN_COMMAND_OUTPUT_LIMIT), 30s, Timed::work,
     RUN_COMMAND_OUTPUT_LIMIT * 6 / 5 >> 20},
    // Where plain doubling of the buffer would pass the bound, and copy on the way.
    {"StandardOutputAtABoundThatIsNoPowerOfTwo", output_at_the_bound(200 << 20), 30s, Timed::work,
     240},
    // The output's 32 MiB and its replaced copy of 96 MiB, held once each.
    {"StandardOutputOfInvalidBytes", output_of_invalid_bytes, 30s, Timed::work, 4 * 32 + 16},
    {"HttpProbeWhileTheResolverNeverAnswers", http_while_the_resolver_never_answers, 5s,
     Timed::wait, std::nullopt},
    {"DnsCheckBesideASystemConfigurationThatNeverEnds",
     dns_check_beside_a_system_configuration_that_never_ends, 5s, Timed::wait, std::nullopt},
    {"DnsCheckWhileTheHostsFileNeverEnds", dns_check_while_the_hosts_file_never_ends, 5s,
     Timed::wait, std::nullopt},
    // Reading 1 GiB takes about a second of processor time on a quiet machine.
    {"DnsCheckWithAHostsFileOf1GiB", dns_check_with_a_hosts_file_of_1_gib, 20s, Timed::work, 8},
};

std::chrono::microseconds processor_time(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
    const auto micros = usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    return std::chrono::seconds(seconds) + std::chrono::microseconds(micros);
}

/// The processor time of this process and of the programs it has run and reaped.
std::chrono::microseconds work_done() {
    return processor_time(RUSAGE_SELF) + processor_time(RUSAGE_CHILDREN);
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class CollectorBounds : public ::testing::TestWithParam<Row> {};

TEST_P(CollectorBounds, EndsInTimeWithItsResultAndBoundedMemory) {
    const Row& row = GetParam();
    const testing::TempDir dir;
    const Operation operation = row.prepare(dir.path());
    if (::testing::Test::HasFatalFailure())
        return;

    const testing::PeakRise peak;
    const auto start = std::chrono::steady_clock::now();
    const auto work_before = work_done();
    operation();
    const auto waited = std::chrono::steady_clock::now() - start;
    const auto worked = work_done() - work_before;

    if (row.timed == Timed::work) {
        EXPECT_LT(worked, row.time_limit) << "processor time; wall clock "
                                          << std::chrono::duration<double>(waited).count() << " s";
    } else {
        EXPECT_LT(waited, row.time_limit);
    }
    if (row.peak_rise_mib && !testing::MEMORY_FIGURES_INFLATED) {
        EXPECT_LE(peak.kib(), *row.peak_rise_mib * 1024);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CollectorBounds, ::testing::ValuesIn(ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvane::collectors
