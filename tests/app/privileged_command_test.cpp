/*
 * Follows a privileged command from its argument list to the program and back. The script text is
 * checked first, then whole runs go through the osascript fixture at the front of PATH, and the
 * fixture's own reading of string literals is tested too. Two layers of quoting are involved, the
 * shell's inside AppleScript's, and the runs show that both are undone exactly. The other tests
 * cover refused texts, failures, bytes that are not UTF-8 and the bound on output.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "app/commands.hpp"
#include "process/run_process.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "websocket/test_peer.hpp"

namespace tolvane::app {
namespace {

using testing::LogCapture;
using testing::run_task;
using testing::ScopedEnv;
using testing::ScopedPathPrefix;
using testing::TempDir;
using testing::write_file;

TEST(PrivilegedScript, QuotesEveryArgumentAsOneShellWordInsideTheAppleScriptString) {
    struct Case {
        const char* cmd;
        std::vector<std::string> args;
        const char* script;
    };
    // Shell quoting comes first, AppleScript escaping second. For it's, the shell step closes the
    // quotes, adds an escaped apostrophe and reopens them, giving 'it'\''s'; the AppleScript step
    // then doubles the backslash, giving 'it'\\''s'. A leading dash or a reserved word forces
    // quotes only in the command's place: as arguments, "-" and "if" stay bare. Reserved words
    // match whole, so "timeout" stays bare too.
    const Case cases[] = {
        {"ls", {"-l", "/tmp"}, R"(do shell script "ls -l /tmp" with administrator privileges)"},
        {"ls", {"My Files"}, R"(do shell script "ls 'My Files'" with administrator privileges)"},
        {"echo", {"a\"b"}, R"(do shell script "echo 'a\"b'" with administrator privileges)"},
        {"echo", {"it's"}, R"(do shell script "echo 'it'\\''s'" with administrator privileges)"},
        {"echo", {"", "x"}, R"(do shell script "echo '' x" with administrator privileges)"},
        {"echo", {"a\\b"}, R"(do shell script "echo 'a\\b'" with administrator privileges)"},
        {"echo",
         {"x; echo pwned"},
         R"(do shell script "echo 'x; echo pwned'" with administrator privileges)"},
        {"echo",
         {"$(id)", "~", "*"},
         R"(do shell script "echo '$(id)' '~' '*'" with administrator privileges)"},
        {"/usr/bin/env",
         {"A=1"},
         R"(do shell script "/usr/bin/env 'A=1'" with administrator privileges)"},
        {"my tool", {}, R"(do shell script "'my tool'" with administrator privileges)"},
        // A command line beginning with "-" would be read as options of the shell itself.
        {"-c", {"id"}, R"(do shell script "'-c' id" with administrator privileges)"},
        {"--help", {}, R"(do shell script "'--help'" with administrator privileges)"},
        {"-", {}, R"(do shell script "'-'" with administrator privileges)"},
        {"-a b", {}, R"(do shell script "'-a b'" with administrator privileges)"},
        {"ls", {"-", "-l"}, R"(do shell script "ls - -l" with administrator privileges)"},
        // A reserved word where the command name stands would be read as the shell's syntax.
        {"time", {"ls"}, R"(do shell script "'time' ls" with administrator privileges)"},
        {"if", {}, R"(do shell script "'if'" with administrator privileges)"},
        {"echo", {"if", "time"}, R"(do shell script "echo if time" with administrator privileges)"},
        {"timeout", {"5"}, R"(do shell script "timeout 5" with administrator privileges)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(privileged_script(c.cmd, c.args), c.script) << c.cmd;
    }
}

TEST(ReplaceChar, ReplacesEveryOccurrence) {
    // The replacement itself contains the character being replaced, so the scan must go on behind
    // the inserted text. The two adjacent quotes at the end must each be replaced.
    EXPECT_EQ(replace_char(R"(a"b"")", '"', R"(\")"), R"(a\"b\"\")");
    EXPECT_EQ(replace_char("plain", '"', R"(\")"), "plain");
    EXPECT_EQ(replace_char("", '"', R"(\")"), "");
}

/// Runs privileged commands through the osascript stand-in, which hands the decoded line to sh.
class PrivilegedCommandTest : public ::testing::Test {
  protected:
    // Waits for the command to end and gives its output, or the error text as the unexpected
    // value.
    std::expected<std::string, std::string> run(std::string cmd, std::vector<std::string> args) {
        return run_task(runtime_, run_privileged_command(std::move(cmd), std::move(args)));
    }

    ScopedPathPrefix fixtures_{testing::fixture_path("app").string()};
    LogCapture logs_{"info"};
    runtime::Runtime runtime_{2};
};

TEST_F(PrivilegedCommandTest, EachArgumentReachesTheProgramAsExactlyOneArgument) {
    // The first item is printf's format, which printf repeats for as long as arguments remain:
    // eleven arguments give eleven bracketed lines. An argument split in two would add a line, and
    // a lost one would remove it.
    const std::vector<std::string> args = {
        "[%s]\\n",       "My Files", "a\"b",      "it's",       "",  "a\\b",
        "x; echo pwned", "$(id)",    "tab\there", "two\nlines", "'", "end\\"};
    const auto output = run("printf", args);
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(*output,
              "[My Files]\n[a\"b]\n[it's]\n[]\n[a\\b]\n[x; echo pwned]\n[$(id)]\n[tab\there]\n"
              "[two\nlines]\n[']\n[end\\]\n");
    // The second raw string needs the delimiter x, because the text "$(id)" contains a parenthesis
    // followed by a quote, which would end a plain raw string.
    EXPECT_TRUE(logs_.contains(
        R"(run_privileged_command: cmd=printf, args=["[%s]\\n", "My Files", "a\"b", "it's", "", )"
        R"x("a\\b", "x; echo pwned", "$(id)", "tab\there", "two\nlines", "'", "end\\"])x"));
}

TEST_F(PrivilegedCommandTest, AProgramWhoseNameBeginsWithADashRunsAsAProgram) {
    TempDir bin;
    const auto program = bin.path() / "-tolvane-echo";
    write_file(program, "#!/bin/sh\necho \"ran with $*\"\n");
    // The file needs the execute permission before it can be started by name through PATH.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ScopedPathPrefix path(bin.path().string());

    EXPECT_EQ(run("-tolvane-echo", {"-x"}), "ran with -x\n");
}

TEST_F(PrivilegedCommandTest, ATextHoldingANulByteIsRefusedBeforeAnythingStarts) {
    using namespace std::string_literals;
    // With no osascript on the search path, a started call would fail to execute it instead.
    TempDir empty;
    // Replaces PATH outright, so the fixture directory put there by fixtures_ is out of reach as
    // well.
    ScopedEnv path("PATH", empty.path().string());
    struct Call {
        std::string cmd;
        std::vector<std::string> args;
        std::string_view refusal;
    };
    // The s suffix keeps the bytes after a NUL, where a plain literal would end at it. Program
    // arguments are C strings, so "/tmp\0/etc" would reach the program as "/tmp". The third call
    // has a NUL in both places and expects the command's error, so the command is checked first.
    const Call calls[] = {
        {"ls\0-la"s, {}, NUL_COMMAND_ERROR},
        {"\0"s, {}, NUL_COMMAND_ERROR},
        {"ls\0"s, {"\0"s}, NUL_COMMAND_ERROR},
        {"ls", {"-l", "/tmp\0/etc"s}, NUL_ARGUMENT_ERROR},
        {"ls", {"\0"s}, NUL_ARGUMENT_ERROR},
        {"echo", {"a", "b", "trailing\0"s}, NUL_ARGUMENT_ERROR},
    };
    for (const auto& [cmd, args, refusal] : calls) {
        EXPECT_EQ(run(cmd, args), std::unexpected(std::string(refusal)))
            << ::testing::PrintToString(cmd) << " " << ::testing::PrintToString(args);
    }
    // The refusal comes before the log line too, so a refused call leaves no record of having been
    // run.
    EXPECT_FALSE(logs_.contains("run_privileged_command: "));
}

TEST(OsascriptFixture, AnOddRunOfBackslashesBeforeTheClosingQuoteLeavesTheLiteralOpen) {
    struct Case {
        const char* literal;
        std::optional<std::string> output;  // nothing for a compile error
    };
    // Backslashes pair up from the left. After one or three, the last one escapes the closing
    // quote and the literal never ends; after two or four, the quote closes it and half of the
    // backslashes remain.
    const Case cases[] = {
        {R"(echo a\)", std::nullopt},  {R"(echo a\\\)", std::nullopt},
        {R"(printf %s 'a\\')", "a\\"}, {R"(printf %s 'a\\\\')", "a\\\\"},
        {R"(printf %s \"a\")", "a"},
    };
    for (const auto& c : cases) {
        // The script is put together by hand, since privileged_script doubles backslashes and
        // would not produce an open literal.
        const auto finished = process::run_process(
            testing::fixture_path("app/osascript").string(),
            {"-e",
             fmt::format(R"(do shell script "{}" with administrator privileges)", c.literal)});
        // A program that ran and failed still counts as finished; its failure shows only in
        // exit_status.
        ASSERT_TRUE(finished) << c.literal;
        if (c.output) {
            EXPECT_EQ(finished->exit_status, 0) << c.literal << ": " << finished->err;
            EXPECT_EQ(finished->out, *c.output) << c.literal;
        } else {
            EXPECT_NE(finished->exit_status, 0) << c.literal;
            EXPECT_NE(finished->err.find("syntax error"), std::string::npos) << finished->err;
        }
    }
}

TEST_F(PrivilegedCommandTest, ReturnsTheOutputOfAListing) {
    TempDir dir;
    // The temporary stream is closed at the end of this statement, so the file exists before ls
    // runs.
    std::ofstream(dir.path() / "report.txt") << "x";
    const auto output = run("ls", {"-l", dir.path().string()});
    ASSERT_TRUE(output) << output.error();
    EXPECT_NE(output->find("report.txt"), std::string::npos) << *output;
    EXPECT_TRUE(output->ends_with('\n'));
}

TEST_F(PrivilegedCommandTest, ReplacesBytesThatAreNotUtf8) {
    // printf reads \377 as octal for the byte 0xFF, which can never occur in UTF-8. It comes back
    // as U+FFFD, the three bytes EF BF BD, and the text around it is kept.
    const auto output = run("printf", {"ok\\377\\n"});
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(*output, "ok\xEF\xBF\xBD\n");
}

TEST_F(PrivilegedCommandTest, AFailingCommandYieldsOsascriptsErrorOutput) {
    const auto output = run("sh", {"-c", "echo oops >&2; exit 3"});
    ASSERT_FALSE(output);
    EXPECT_TRUE(output.error().starts_with("Privileged command failed: ")) << output.error();
    EXPECT_NE(output.error().find("oops"), std::string::npos) << output.error();
}

TEST_F(PrivilegedCommandTest, AFloodOfOutputIsStoppedAtItsBound) {
    // osascript hands over the output only once the command has ended, so the floods end too.
    for (const char* flood :
         {"head -c 300000000 /dev/zero", "head -c 2000000 /dev/zero >&2; exit 1"}) {
        const auto output = run("sh", {"-c", flood});
        ASSERT_FALSE(output) << flood;
        EXPECT_TRUE(output.error().starts_with("Failed to execute osascript: File too large"))
            << flood << ": " << output.error();
    }
}

TEST_F(PrivilegedCommandTest, AMissingOsascriptCannotBeExecuted) {
    TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    const auto output = run("ls", {});
    // Failing to start osascript has its own prefix, distinct from "Privileged command failed: ",
    // which is used when osascript ran and reported an error.
    EXPECT_EQ(output, std::unexpected(std::string(
                          "Failed to execute osascript: No such file or directory (os error 2)")));
}

}  // namespace
}  // namespace tolvane::app
