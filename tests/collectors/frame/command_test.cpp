/*
 * Runs small fixture programs through `run_command` and checks what comes back: the program's
 * standard output as text after a success, or nothing after a failure. Later tests cover the
 * streams, the time limit and the output limit. The two kill tests also read a process id that the
 * fixture leaves in a file, to see that its descendants ended too.
 */
#include "collectors/command.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "support/fixtures.hpp"
#include "support/log_capture.hpp"
#include "support/memory.hpp"
#include "support/scoped_env.hpp"
#include "support/wait.hpp"

namespace tolvane::collectors {
namespace {

using namespace std::chrono_literals;

std::string fixture(const std::string& name) {
    return testing::fixture_path("command/" + name).string();
}

TEST(RunCommand, EmptyOutputOfASuccessIsAnEmptyText) {
    EXPECT_EQ(run_command(fixture("silent_success"), {}), std::optional<std::string>(""));
}

TEST(RunCommand, ArgumentsArrivePlainAndInOrderWithoutAShell) {
    // A shell would run the substitution and expand the star. Here each argument is printed on its
    // own line unchanged, and the empty one still arrives, as the blank line before "*".
    EXPECT_EQ(run_command(fixture("print_args"), {"two words", "$(touch x)", "", "*"}),
              std::optional<std::string>("two words\n$(touch x)\n\n*\n"));
}

TEST(RunCommand, AProgramWithoutSlashIsLookedUpOnThePath) {
    testing::ScopedPathPrefix path(testing::fixture_path("command").string());
    EXPECT_EQ(run_command("print_args", {"found"}), std::optional<std::string>("found\n"));
}

TEST(RunCommand, FailuresGiveNothing) {
    struct Case {
        const char* what;
        std::string program;
    };
    // Failures to start and failures after a start look the same to the caller. Output written
    // before a non-zero exit is discarded as well.
    const Case cases[] = {
        {"exit status 1 after output", fixture("output_then_failure")},
        {"killed by a signal", fixture("killed_by_signal")},
        {"missing on the path", "tolvane-no-such-program-anywhere"},
        {"missing path", fixture("no_such_file")},
        {"not executable", fixture("not_executable")},
        {"a directory", fixture("")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_command(c.program, {}), std::nullopt) << c.what;
    }
}

TEST(RunCommand, InvalidUtf8BecomesReplacementCharacters) {
    // Each replacement is the three bytes EF BF BD. The literal is split before "b" and "c"
    // because both are hexadecimal digits and would otherwise be read as part of the preceding
    // \xBD escape.
    EXPECT_EQ(run_command(fixture("invalid_utf8"), {}),
              std::optional<std::string>("a\xEF\xBF\xBD"
                                         "b\xEF\xBF\xBD\xEF\xBF\xBD"
                                         "c\xEF\xBF\xBD"));
}

TEST(RunCommand, StandardInputIsTheNullDevice) {
    // Reading the null device ends at once. With an inherited terminal or open pipe the program
    // could wait for input until the limit, and the result would be empty instead of "".
    EXPECT_EQ(run_command(fixture("read_stdin"), {}, 10s), std::optional<std::string>(""));
}

TEST(RunCommand, MuchOnStandardErrorDoesNotBlockTheProgram) {
    EXPECT_EQ(run_command(fixture("flood_stderr"), {}, 30s), std::optional<std::string>("done\n"));
}

TEST(RunCommand, MuchOnStandardOutputIsReturnedWhole) {
    const auto output = run_command(fixture("flood_stdout"), {}, 30s);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->size(), 10485760u);
    EXPECT_EQ(output->find_first_not_of('x'), std::string::npos);
}

TEST(RunCommand, StandardErrorIsDroppedAsItArrives) {
    // Must be created before the run, since the rise is measured from this point.
    const testing::PeakRise peak;

    EXPECT_EQ(run_command(fixture("flood_stderr"), {std::to_string(256 << 20)}, 60s),
              std::optional<std::string>("done\n"));

    // 256 MiB went through; kept, they would raise the peak by at least that much.
    EXPECT_LT(peak.kib(), 64 * 1024);
}

TEST(RunCommand, StandardOutputUpToTheLimitIsWhole) {
    constexpr std::size_t written = 10485760;  // what flood_stdout writes
    struct Case {
        std::size_t limit;
        bool whole;
    };
    // The limit is inclusive: 10485760 bytes pass a limit of 10485760, but with 10485759 the whole
    // result is withheld, not cut short, and a message is logged. The log capture is made anew in
    // each round, so one case cannot see the other's messages.
    for (const Case c : {Case{written, true}, Case{written - 1, false}}) {
        SCOPED_TRACE(c.limit);
        testing::LogCapture logs;
        const auto output = run_command(fixture("flood_stdout"), {}, 30s, c.limit);
        EXPECT_EQ(output.has_value(), c.whole);
        EXPECT_EQ(logs.messages().empty(), c.whole);
    }
}

// Reads the state letter that follows the parenthesised command name, as in "123 (sleep) Z 1". A
// zombie counts as ended because a killed orphan stays in the table until whichever process
// adopted it reaps it, which this test does not control.
bool process_gone_or_zombie(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const auto state = line.find(") ");
    return state != std::string::npos && line.at(state + 2) == 'Z';
}

TEST(RunCommand, AProgramPastTheTimeLimitIsKilledWithItsChildren) {
    testing::TempDir dir;
    const auto pid_file = dir.path() / "child.pid";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_command(fixture("never_exits"), {pid_file.string()}, 300ms), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    // Our own child is reaped: no child of this process is left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    pid_t grandchild = 0;
    std::ifstream(pid_file) >> grandchild;
    ASSERT_GT(grandchild, 0);
    // Polled, because the grandchild is not a child of this process and cannot be waited for
    // directly.
    EXPECT_TRUE(testing::eventually([&] { return process_gone_or_zombie(grandchild); }, 10s));
}

TEST(RunCommand, AProgramPastTheOutputLimitIsKilledWithItsChildrenAndLogged) {
    testing::TempDir dir;
    const auto pid_file = dir.path() / "child.pid";
    testing::LogCapture logs;
    const auto start = std::chrono::steady_clock::now();
    // The time limit of 60s is far above the 10s checked below, so a quick return shows that the
    // output limit of 1 << 20 = 1048576 bytes ended the program.
    EXPECT_EQ(run_command(fixture("endless_stdout"), {pid_file.string()}, 60s, 1 << 20),
              std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    pid_t writer = 0;
    std::ifstream(pid_file) >> writer;
    ASSERT_GT(writer, 0);
    EXPECT_TRUE(testing::eventually([&] { return process_gone_or_zombie(writer); }, 10s));
    EXPECT_THAT(logs.messages(), ::testing::ElementsAre(::testing::StartsWith(
                                     "run_command: " + fixture("endless_stdout") +
                                     " wrote more than 1048576 bytes to standard output")));
    EXPECT_THAT(logs.records().front(),
                ::testing::HasSubstr("WARN  tolvane_diagnostic_lib::collectors]"));
}

}  // namespace
}  // namespace tolvane::collectors
