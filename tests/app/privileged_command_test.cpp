#include <gtest/gtest.h>

#include <fstream>

#include "app/commands.hpp"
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

TEST(PrivilegedScript, QuotesEveryArgumentAsOneShellWordInsideTheAppleScriptString) {
    struct Case {
        const char* cmd;
        std::vector<std::string> args;
        const char* script;
    };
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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(privileged_script(c.cmd, c.args), c.script) << c.cmd;
    }
}

TEST(ReplaceChar, ReplacesEveryOccurrence) {
    EXPECT_EQ(replace_char(R"(a"b"")", '"', R"(\")"), R"(a\"b\"\")");
    EXPECT_EQ(replace_char("plain", '"', R"(\")"), "plain");
    EXPECT_EQ(replace_char("", '"', R"(\")"), "");
}

/// Runs privileged commands through the osascript stand-in, which hands the decoded line to sh.
class PrivilegedCommandTest : public ::testing::Test {
  protected:
    std::expected<std::string, std::string> run(std::string cmd, std::vector<std::string> args) {
        return run_task(runtime_, run_privileged_command(std::move(cmd), std::move(args)));
    }

    ScopedPathPrefix fixtures_{testing::fixture_path("app").string()};
    LogCapture logs_{"info"};
    runtime::Runtime runtime_{2};
};

TEST_F(PrivilegedCommandTest, EachArgumentReachesTheProgramAsExactlyOneArgument) {
    const std::vector<std::string> args = {
        "[%s]\\n",       "My Files", "a\"b",      "it's",       "", "a\\b",
        "x; echo pwned", "$(id)",    "tab\there", "two\nlines", "'"};
    const auto output = run("printf", args);
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(*output,
              "[My Files]\n[a\"b]\n[it's]\n[]\n[a\\b]\n[x; echo pwned]\n[$(id)]\n[tab\there]\n"
              "[two\nlines]\n[']\n");
    EXPECT_TRUE(logs_.contains(
        R"(run_privileged_command: cmd=printf, args=["[%s]\\n", "My Files", "a\"b", "it's", "", )"
        R"x("a\\b", "x; echo pwned", "$(id)", "tab\there", "two\nlines", "'"])x"));
}

TEST_F(PrivilegedCommandTest, ReturnsTheOutputOfAListing) {
    TempDir dir;
    std::ofstream(dir.path() / "report.txt") << "x";
    const auto output = run("ls", {"-l", dir.path().string()});
    ASSERT_TRUE(output) << output.error();
    EXPECT_NE(output->find("report.txt"), std::string::npos) << *output;
    EXPECT_TRUE(output->ends_with('\n'));
}

TEST_F(PrivilegedCommandTest, ReplacesBytesThatAreNotUtf8) {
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

TEST_F(PrivilegedCommandTest, AMissingOsascriptCannotBeExecuted) {
    TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    const auto output = run("ls", {});
    EXPECT_EQ(output, std::unexpected(std::string(
                          "Failed to execute osascript: No such file or directory (os error 2)")));
}

}  // namespace
}  // namespace tolvane::app
