// Which records pass a filter text, and which warnings its faulty pieces give.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "log/log.hpp"
#include "stderr_capture.hpp"
#include "support/log_capture.hpp"

namespace {

/// Counts how often a message holding it was formatted.
struct CountsFormatting {
    // Points at the test's own counter, since the formatter gets the value by const reference and
    // a count held inside it could not change.
    int* count;
};

}  // namespace

// Inherits `parse` from the string_view formatter, so only `format` has to be supplied here.
template <>
struct fmt::formatter<CountsFormatting> : fmt::formatter<std::string_view> {
    auto format(const CountsFormatting& value, format_context& context) const {
        // Counts each real formatting and not each log call, which is how a test can tell that a
        // rejected record was never rendered.
        ++*value.count;
        return fmt::formatter<std::string_view>::format("counted", context);
    }
};

namespace tolvane::log {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::StartsWith;

// As plain text, ENTRY is a prefix of the other three names, and LIB is a prefix of WS and
// COLLECTORS. The cases need this overlap to show which of several matching directives decides.
constexpr std::string_view ENTRY = "tolvane_diagnostic";
constexpr std::string_view LIB = "tolvane_diagnostic_lib";
constexpr std::string_view WS = "tolvane_diagnostic_lib::websocket";
constexpr std::string_view COLLECTORS = "tolvane_diagnostic_lib::collectors";

// One record to log and whether the filter should let it through. The default message serves the
// cases that turn on level and target alone.
struct Probe {
    Level level;
    std::string_view target;
    bool written;
    std::string message = "a message";
};

// `max_level` is what `max_level()` must report once the filter is installed, and `warnings` lists
// the expected lines in order without their line breaks.
struct FilterCase {
    std::string name;
    std::string filter;
    std::vector<std::string> warnings;  // the lines on standard error
    Level max_level;
    std::vector<Probe> probes;
};

// Wraps an error in the text around it: "invalid logging spec 'loud'" becomes "warning: invalid
// logging spec 'loud', ignoring it".
std::string warning(std::string_view error) {
    return fmt::format("warning: {}, ignoring it", error);
}

// Splits at line breaks without adding an empty last line: "a\nb\n" gives "a" and "b", and empty
// text gives no lines, which matches an empty `warnings` list. A last line without a break is
// still kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        // When no break is left, `end` is npos and the count is far too large, but `substr` cuts
        // it to the rest of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

/// Installs `filter`, returning what it wrote to standard error.
std::string install_capturing_stderr(std::unique_ptr<testing::LogCapture>& capture,
                                     const std::string& filter) {
    // Must start before the LogCapture is built, because the warnings are written while the filter
    // is being installed.
    testing::StderrCapture stderr_capture;
    // Handed out through the reference so that the logger outlives this function, while the
    // redirection of standard error ends here.
    capture = std::make_unique<testing::LogCapture>(filter);
    return stderr_capture.finish();
}

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

// Checks the warnings and the maximum level first, then logs every probe and compares the captured
// messages as one list, so a missing, extra or reordered record fails the case.
TEST_P(FilterTest, WritesExactlyTheRecordsTheFilterLetsThrough) {
    const FilterCase& test_case = GetParam();
    std::unique_ptr<testing::LogCapture> capture;
    const std::string warnings = install_capturing_stderr(capture, test_case.filter);
    EXPECT_THAT(lines_of(warnings), ElementsAreArray(test_case.warnings));
    EXPECT_EQ(max_level(), test_case.max_level);

    std::vector<std::string> expected;
    for (std::size_t i = 0; i < test_case.probes.size(); ++i) {
        const Probe& probe = test_case.probes[i];
        // The index makes each message unique within its case. It is also part of the text a
        // message filter sees, which is why one pattern in the table begins with "^probe [0-9]: ".
        const std::string message = fmt::format("probe {}: {}", i, probe.message);
        // Passed as an argument and not as the format string, so braces in a message would not be
        // taken for placeholders.
        log(probe.level, probe.target, "{}", message);
        if (probe.written)
            expected.push_back(message);
    }
    EXPECT_THAT(capture->messages(), ElementsAreArray(expected));
}

// The longest matching name decides, whatever the order: with
// "info,tolvane_diagnostic_lib::websocket=debug" a Debug record passes for WS but not for LIB,
// which falls back to info. The maximum level is the most verbose one among the directives, so
// "debug,tolvane_diagnostic_lib::websocket=warn" still gives Debug. When no usable directive
// remains, as with "x=loud", Error applies to every target.
const FilterCase FILTER_CASES[] = {
    {"Info",
     "info",
     {},
     Level::Info,
     {{Level::Error, ENTRY, true},
      {Level::Warn, WS, true},
      {Level::Info, COLLECTORS, true},
      {Level::Debug, ENTRY, false},
      {Level::Trace, WS, false}}},
    {"Empty",
     "",
     {},
     Level::Error,
     {{Level::Error, ENTRY, true},
      {Level::Error, WS, true},
      {Level::Warn, ENTRY, false},
      {Level::Info, WS, false}}},
    {"Debug",
     "debug",
     {},
     Level::Debug,
     {{Level::Debug, ENTRY, true},
      {Level::Debug, WS, true},
      {Level::Info, LIB, true},
      {Level::Trace, ENTRY, false},
      {Level::Trace, WS, false}}},
    {"Off", "off", {}, Level::Off, {{Level::Error, ENTRY, false}, {Level::Error, WS, false}}},
    {"OnlyOneTarget",
     "tolvane_diagnostic_lib::websocket=debug",
     {},
     Level::Debug,
     {{Level::Debug, WS, true},
      {Level::Error, WS, true},
      {Level::Trace, WS, false},
      {Level::Error, ENTRY, false},
      {Level::Info, ENTRY, false},
      {Level::Error, LIB, false}}},
    {"LongerNameWins",
     "info,tolvane_diagnostic_lib::websocket=debug",
     {},
     Level::Debug,
     {{Level::Debug, WS, true},
      {Level::Trace, WS, false},
      {Level::Info, ENTRY, true},
      {Level::Debug, ENTRY, false},
      {Level::Debug, LIB, false}}},
    {"LongerNameWinsWhateverTheOrder",
     "tolvane_diagnostic_lib::websocket=debug,info",
     {},
     Level::Debug,
     {{Level::Debug, WS, true}, {Level::Debug, ENTRY, false}}},
    {"LongerNameCanBeQuieter",
     "debug,tolvane_diagnostic_lib::websocket=warn",
     {},
     Level::Debug,
     {{Level::Debug, WS, false},
      {Level::Info, WS, false},
      {Level::Warn, WS, true},
      {Level::Debug, COLLECTORS, true},
      {Level::Debug, ENTRY, true}}},
    {"NestedPrefixes",
     "tolvane_diagnostic_lib=warn,tolvane_diagnostic_lib::websocket=trace,tolvane_diagnostic="
     "error",
     {},
     Level::Trace,
     {{Level::Trace, WS, true},
      {Level::Warn, COLLECTORS, true},
      {Level::Info, COLLECTORS, false},
      {Level::Warn, LIB, true},
      {Level::Error, ENTRY, true},
      {Level::Warn, ENTRY, false}}},
    {"BareTargetMeansTrace",
     "tolvane_diagnostic_lib",
     {},
     Level::Trace,
     {{Level::Trace, WS, true}, {Level::Trace, LIB, true}, {Level::Error, ENTRY, false}}},
    {"TargetWithoutLevelMeansTrace",
     "tolvane_diagnostic_lib= ",
     {},
     Level::Trace,
     {{Level::Trace, LIB, true}, {Level::Error, ENTRY, false}}},
    {"LevelNamesIgnoreCaseTargetsDoNot",
     "WaRn,Tolvane_Diagnostic=DEBUG",
     {},
     Level::Debug,
     {{Level::Warn, ENTRY, true},
      {Level::Info, ENTRY, false},
      {Level::Debug, "Tolvane_Diagnostic", true}}},
    {"ItemsAreTrimmedAndEmptyOnesSkipped",
     " info , ,tolvane_diagnostic_lib::websocket= debug ,",
     {},
     Level::Debug,
     {{Level::Debug, WS, true}, {Level::Info, ENTRY, true}, {Level::Debug, ENTRY, false}}},
    {"UnicodeWhiteSpaceIsTrimmedToo",
     "\u00a0info\u3000,tolvane_diagnostic_lib::websocket=\u2003debug\u00a0",
     {},
     Level::Debug,
     {{Level::Debug, WS, true}, {Level::Info, ENTRY, true}, {Level::Debug, ENTRY, false}}},
    {"MessageFilter",
     "warn/connect",
     {},
     Level::Warn,
     {{Level::Warn, ENTRY, true, "ws: connect failed"},
      {Level::Error, WS, true, "could not reconnect"},
      {Level::Warn, ENTRY, false, "something else"},
      {Level::Info, ENTRY, false, "connect"}}},
    {"MessageFilterIsARegularExpression",
     "trace/^probe [0-9]: (up|down)$",
     {},
     Level::Trace,
     {{Level::Info, ENTRY, true, "up"},
      {Level::Info, ENTRY, true, "down"},
      {Level::Info, ENTRY, false, "up and down"}}},
    {"TooManySlashes",
     "a/b/c",
     {warning("invalid logging spec 'a/b/c' (too many '/'s)")},
     Level::Error,
     {{Level::Error, "a", true}, {Level::Error, ENTRY, true}, {Level::Warn, "a", false}}},
    {"UnknownLevel",
     "info,x=loud",
     {warning("invalid logging spec 'loud'")},
     Level::Info,
     {{Level::Info, "x", true}, {Level::Debug, "x", false}, {Level::Info, ENTRY, true}}},
    {"OnlyFaultyPieces",
     "x=loud",
     {warning("invalid logging spec 'loud'")},
     Level::Error,
     {{Level::Error, ENTRY, true}, {Level::Warn, ENTRY, false}, {Level::Warn, "x", false}}},
    {"TwoEqualsSigns",
     "info,a=b=c",
     {warning("invalid logging spec 'a=b=c'")},
     Level::Info,
     {{Level::Info, "a", true}, {Level::Debug, "a", false}}},
    {"EachFaultReportedOnce",
     "x=loud,y=quiet,z=a=b",
     {warning("invalid logging spec 'loud'"), warning("invalid logging spec 'quiet'"),
      warning("invalid logging spec 'z=a=b'")},
     Level::Error,
     {{Level::Error, ENTRY, true}, {Level::Warn, ENTRY, false}}},
};

// GoogleTest needs these names to be unique and made of letters, digits or underscores, so a new
// case must keep to that.
INSTANTIATE_TEST_SUITE_P(Filters, FilterTest, ::testing::ValuesIn(FILTER_CASES),
                         [](const auto& info) { return info.param.name; });

TEST(FilterTest, APatternTheEngineRefusesIsReportedAndTheDirectivesStay) {
    // Unbalanced, a back-reference and a look-ahead: none has a linear-time match.
    for (const char* pattern : {"(unclosed", "(a)\\1", "(?=x)"}) {
        // Declared inside the loop, so each pattern gets its own logger and `messages()` holds
        // nothing from the pattern before.
        std::unique_ptr<testing::LogCapture> capture;
        const std::string warnings =
            install_capturing_stderr(capture, fmt::format("info/{}", pattern));
        const std::vector<std::string> lines = lines_of(warnings);
        // An assertion that stops the test, because `lines[0]` is read next.
        ASSERT_EQ(lines.size(), 1u) << pattern << ": " << warnings;
        // Only the beginning and the end are compared; the reason given between them is left open.
        EXPECT_THAT(lines[0], StartsWith("warning: invalid regex filter - ")) << pattern;
        EXPECT_THAT(lines[0], EndsWith(", ignoring it")) << pattern;

        // This text matches none of the patterns, so its arrival shows that the message filter was
        // dropped. The debug record below must still be stopped by the "info" directive.
        info(ENTRY, "no message filter applies");
        debug(ENTRY, "below info");
        EXPECT_THAT(capture->messages(), ElementsAre("no message filter applies")) << pattern;
    }
}

TEST(FilterTest, HostileMessagesAreMatchedInLinearTime) {
    struct HostileCase {
        const char* filter;
        std::string message;
        bool written;
    };
    // A megabyte a greedy pattern must walk, and a nested quantifier that a backtracking engine
    // needs exponential time for.
    const HostileCase cases[] = {
        {"debug/status.*", "status" + std::string(1 << 20, 'x'), true},
        {"debug/^(x+x+)+y$", std::string(100'000, 'x'), false},
        {"debug/(a|aa)*c", std::string(1 << 20, 'a'), false},
    };
    // The second message has no 'y' and the third no 'c', so neither can match, and the engine has
    // to read far into the text before it can say so.
    for (const auto& c : cases) {
        const testing::LogCapture capture(c.filter);
        // Started after the capture is built, so only the logging call is timed and not the
        // compiling of the pattern.
        const auto start = std::chrono::steady_clock::now();
        debug(ENTRY, "{}", c.message);
        const auto taken = std::chrono::steady_clock::now() - start;
        // A coarse limit that tells linear from exponential matching; it is not a measure of
        // speed.
        EXPECT_LT(taken, std::chrono::seconds(5)) << c.filter;
        EXPECT_EQ(capture.messages().size(), c.written ? 1u : 0u) << c.filter;
    }
}

// `enabled` is given no message, so the "/connect" part cannot affect its answer: Warn for ENTRY
// is enabled although no text has been matched.
TEST(FilterTest, EnabledAnswersForDirectivesAlone) {
    const testing::LogCapture capture("warn,tolvane_diagnostic_lib::websocket=debug/connect");
    EXPECT_TRUE(enabled(Level::Warn, ENTRY));
    EXPECT_FALSE(enabled(Level::Info, ENTRY));
    EXPECT_TRUE(enabled(Level::Debug, WS));
    EXPECT_FALSE(enabled(Level::Trace, WS));
    // Off is a threshold and not a level a record can have, so the answer is false even for a
    // target that lets Debug through.
    EXPECT_FALSE(enabled(Level::Off, WS));
}

TEST(FilterTest, MessageIsFormattedOnlyWhenItCanPass) {
    const testing::LogCapture capture("info,tolvane_diagnostic_lib=debug");
    int formatted = 0;
    // The maximum level is Debug here because of the LIB directive, so this call is stopped only
    // by the "info" that applies to ENTRY. The trace call below is above even that maximum.
    debug(ENTRY, "{}", CountsFormatting{&formatted});
    trace(LIB, "{}", CountsFormatting{&formatted});
    EXPECT_EQ(formatted, 0);
    debug(LIB, "{}", CountsFormatting{&formatted});
    // Exactly one: the text must not be rendered once for filtering and again for writing.
    EXPECT_EQ(formatted, 1);
}

}  // namespace
}  // namespace tolvane::log
