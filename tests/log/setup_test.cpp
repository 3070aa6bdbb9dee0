// The logger as the program sets it up: from the environment, onto standard error.
#include "log/setup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "log/log.hpp"
#include "logger_environment.hpp"
#include "stderr_capture.hpp"

namespace tolvane::log {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::string_view ENTRY = "tolvane_diagnostic";
constexpr std::string_view WS = "tolvane_diagnostic_lib::websocket";

/// One record of each level for each of two targets, as "LEVEL target" messages.
void log_every_level() {
    // Writes all five levels for ENTRY and then for WS, and the expected lists must keep that
    // order.
    for (const std::string_view target : {ENTRY, WS}) {
        // The message repeats level and target because `record_messages` returns only the message
        // part of each record.
        error(target, "ERROR {}", target);
        warn(target, "WARN {}", target);
        info(target, "INFO {}", target);
        debug(target, "DEBUG {}", target);
        trace(target, "TRACE {}", target);
    }
}

/// The messages of the uncoloured records in `text`; fails on any line of another shape.
std::vector<std::string> record_messages(const std::string& text) {
    // Static, so the pattern is compiled once. The shorter level names carry their padding blank,
    // which together with the separator gives "WARN  target".
    static const std::regex record(
        R"(\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z (ERROR|WARN |INFO |DEBUG|TRACE) \S+\] (.*))");
    std::vector<std::string> messages;
    std::size_t start = 0;
    // Handles only lines that end in a break, leaving `start` just past the last one.
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        std::smatch match;
        if (std::regex_match(line, match, record)) {
            messages.push_back(match.str(2));
        } else {
            // Records the failure and goes on, so every misshapen line is listed.
            ADD_FAILURE() << "not a record: " << line;
        }
        start = end + 1;
    }
    // For "a\nb" `start` ends at 2 while the size is 3, so the unfinished "b" is reported. Empty
    // text gives 0 and 0 and passes.
    EXPECT_EQ(start, text.size()) << "output does not end with a line break";
    return messages;
}

struct EnvironmentCase {
    std::string name;
    std::optional<std::string> filter;
    std::vector<std::string> written;
};

class SetupFromEnvironmentTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(SetupFromEnvironmentTest, FiltersAsTheVariableSays) {
    const EnvironmentCase& test_case = GetParam();
    // Must come before the variable is set, because it clears TOLVANE_LOG itself. Destruction runs
    // in reverse, so the logger is silenced only after the capture has ended.
    const testing::CleanLoggerEnvironment clean;
    const testing::ScopedEnv filter("TOLVANE_LOG", test_case.filter);
    // Starts before the set-up so that anything written during it is collected as well.
    testing::StderrCapture stderr_capture;
    setup_from_environment();
    log_every_level();
    EXPECT_THAT(record_messages(stderr_capture.finish()), ElementsAreArray(test_case.written));
}

// Grouped by target, as `log_every_level` writes them; the comparison checks the order too.
const std::vector<std::string> INFO_AND_ABOVE = {"ERROR tolvane_diagnostic",
                                                 "WARN tolvane_diagnostic",
                                                 "INFO tolvane_diagnostic",
                                                 "ERROR tolvane_diagnostic_lib::websocket",
                                                 "WARN tolvane_diagnostic_lib::websocket",
                                                 "INFO tolvane_diagnostic_lib::websocket"};

// The byte 0xff cannot occur in valid UTF-8, and such a value counts as unset, giving info. An
// empty value does count as set and lets only errors through.
INSTANTIATE_TEST_SUITE_P(
    Filters, SetupFromEnvironmentTest,
    ::testing::Values(
        EnvironmentCase{"Unset", std::nullopt, INFO_AND_ABOVE},
        EnvironmentCase{"NotUtf8", "debug\xff", INFO_AND_ABOVE},
        EnvironmentCase{
            "Empty", "", {"ERROR tolvane_diagnostic", "ERROR tolvane_diagnostic_lib::websocket"}},
        EnvironmentCase{
            "OneTarget",
            "tolvane_diagnostic_lib::websocket=debug",
            {"ERROR tolvane_diagnostic_lib::websocket", "WARN tolvane_diagnostic_lib::websocket",
             "INFO tolvane_diagnostic_lib::websocket", "DEBUG tolvane_diagnostic_lib::websocket"}}),
    [](const auto& info) { return info.param.name; });

TEST(SetupFromEnvironmentTest, WarningsGoToStandardErrorBeforeAnyRecord) {
    const testing::CleanLoggerEnvironment clean;
    const testing::ScopedEnv filter("TOLVANE_LOG", "info,x=loud");
    testing::StderrCapture stderr_capture;
    setup_from_environment();
    info(ENTRY, "Starting");
    const std::string output = stderr_capture.finish();
    const auto first_line_end = output.find('\n');
    // If there were no line break, npos + 1 would wrap to 0 and the comparison would fail on an
    // empty string instead of throwing.
    EXPECT_EQ(output.substr(0, first_line_end + 1),
              "warning: invalid logging spec 'loud', ignoring it\n");
    // Everything after the warning has to be a record, so a second warning would fail here.
    EXPECT_THAT(record_messages(output.substr(first_line_end + 1)), ElementsAreArray({"Starting"}));
}

TEST(SetupFromEnvironmentTest, NothingIsWrittenBeforeSetUp) {
    // Relies on earlier tests in the same process having left a silent logger, which those in this
    // file do through CleanLoggerEnvironment. A new test that installs a logger has to do the
    // same.
    EXPECT_EQ(max_level(), Level::Off);
    testing::StderrCapture stderr_capture;
    error(ENTRY, "too early");
    EXPECT_THAT(stderr_capture.finish(), IsEmpty());
}

struct StyleCase {
    std::string name;
    std::optional<std::string> style;
    std::optional<std::string> clicolor_force;
    bool colour;
};

class SetupStyleTest : public ::testing::TestWithParam<StyleCase> {};

// Standard error is a pipe here, never a terminal.
TEST_P(SetupStyleTest, ColourOnlyWhenTheStyleResolvesToIt) {
    const StyleCase& test_case = GetParam();
    const testing::CleanLoggerEnvironment clean;
    const testing::ScopedEnv style("TOLVANE_LOG_STYLE", test_case.style);
    const testing::ScopedEnv force("CLICOLOR_FORCE", test_case.clicolor_force);
    // Names a terminal able to show colour, so a missing or dumb TERM cannot be the reason for
    // uncoloured output.
    const testing::ScopedEnv term("TERM", "xterm-256color");
    testing::StderrCapture stderr_capture;
    setup_from_environment();
    info(ENTRY, "Starting");
    const std::string output = stderr_capture.finish();
    if (test_case.colour) {
        EXPECT_THAT(output, HasSubstr("\x1b[32mINFO \x1b[0m")) << output;
    } else {
        EXPECT_THAT(output, Not(HasSubstr("\x1b["))) << output;
    }
}

// "never" holds even against CLICOLOR_FORCE. "Always" with a capital is read as automatic, so on a
// pipe it gives no colour until CLICOLOR_FORCE is "1".
INSTANTIATE_TEST_SUITE_P(Styles, SetupStyleTest,
                         ::testing::Values(StyleCase{"Always", "always", std::nullopt, true},
                                           StyleCase{"Never", "never", "1", false},
                                           StyleCase{"Unset", std::nullopt, std::nullopt, false},
                                           StyleCase{"UnsetForced", std::nullopt, "1", true},
                                           StyleCase{"CapitalAlwaysIsAutomatic", "Always",
                                                     std::nullopt, false},
                                           StyleCase{"CapitalAlwaysForced", "Always", "1", true}),
                         [](const auto& info) { return info.param.name; });

/// Standard error on a pseudo-terminal for its lifetime.
class StderrOnTerminal {
  public:
    StderrOnTerminal() {
        int terminal = -1;
        // A failure here leaves nothing to undo: standard error is still untouched, and the
        // destructor does not run after a throwing constructor.
        if (openpty(&controller_, &terminal, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        // Saved before `dup2` replaces descriptor 2, as the destructor needs it to put the old one
        // back.
        saved_stderr_ = dup(STDERR_FILENO);
        dup2(terminal, STDERR_FILENO);
        // Descriptor 2 now refers to the terminal, so this second descriptor is no longer needed.
        close(terminal);
    }
    ~StderrOnTerminal() {
        dup2(saved_stderr_, STDERR_FILENO);
        close(saved_stderr_);
        close(controller_);
    }

    /// What arrived on the terminal up to the first line end, waiting at most 10 s.
    std::string read_line() {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (text.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd ready{controller_, POLLIN, 0};
            // Waits at most 100 ms at a time so that the deadline is checked again. A timeout and
            // a failed poll both lead to another round.
            if (poll(&ready, 1, 100) != 1)
                continue;
            char buffer[4096];
            const ssize_t count = read(controller_, buffer, sizeof buffer);
            // End of input or a read error ends the wait early, with whatever has arrived so far.
            if (count <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(count));
        }
        // May lack a line break after a timeout, or hold more than one line if a single read
        // brought them, so callers should search the text.
        return text;
    }

  private:
    int controller_ = -1;
    int saved_stderr_ = -1;
};

TEST(SetupStyleTest, AutomaticStyleColoursATerminalUnlessTermIsDumb) {
    for (const auto& [term, colour] : {std::pair{"xterm", true}, std::pair{"dumb", false}}) {
        const testing::CleanLoggerEnvironment clean;
        const testing::ScopedEnv term_variable("TERM", term);
        // Has to be in place before the set-up for standard error to be a terminal, and is
        // destroyed before `clean` silences the logger.
        StderrOnTerminal terminal;
        setup_from_environment();
        warn(ENTRY, "on a terminal");
        const std::string line = terminal.read_line();
        EXPECT_THAT(line, HasSubstr("on a terminal")) << term;
        // Compares presence with the expectation, so colour on a dumb terminal fails just as
        // missing colour on xterm does.
        EXPECT_EQ(line.find("\x1b[33mWARN \x1b[0m") != std::string::npos, colour) << term;
    }
}

}  // namespace
}  // namespace tolvane::log
