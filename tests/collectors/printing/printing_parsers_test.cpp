/*
 * Feeds the printing collector's parsing functions with prepared input and needs no scheduler. PPD
 * models, printer options, libcups destination structs, user-agent strings and error logs are
 * covered mostly by tables of cases, with the input printed when a case fails. Fixture files
 * supply the ordinary contents, while temporary files written by the tests probe exact byte
 * limits. The log and PPD tests share OddFiles, which provides paths that are not regular files
 * and keeps a blocked read from hanging the run.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "collectors/printing/cups_destinations.hpp"
#include "collectors/printing/error_log.hpp"
#include "collectors/printing/ppd_model.hpp"
#include "collectors/printing/printer_info.hpp"
#include "collectors/printing/user_agent.hpp"
#include "fixtures.hpp"
#include "support/scoped_env.hpp"
#include "support/wait.hpp"

namespace tolvane::collectors {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using tolvane::testing::printing_fixtures;

const std::filesystem::path PPD_DIR = printing_fixtures() / "ppd";
const std::filesystem::path LOG_DIR = printing_fixtures() / "logs";

struct ModelCase {
    const char* printer;  // names the PPD file in the fixture folder
    // An empty string and std::nullopt differ: the first means a model line with an empty value,
    // the second that no model was found.
    std::optional<std::string> driver;
};

TEST(PrintingPpdModel, DriverFromTheFirstModelLineOfThePpdFile) {
    const std::vector<ModelCase> cases = {
        {"model-line-first", "Generic Printer"},
        {"colon-in-quotes", "Acme Laser"},
        {"empty-quotes", ""},
        {"crlf", "Windows Laser"},
        {"unquoted", "Unquoted Model"},
        {"no-model-line", std::nullopt},
        {"latin1", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const ModelCase& c : cases) {
        // No options are passed, so printer-make-and-model is absent and the driver has to come
        // from the PPD file.
        const PrinterInfo printer = printer_info({.name = c.printer}, PPD_DIR);
        EXPECT_EQ(printer.driver, c.driver) << c.printer;
    }
}

TEST(PrintingPpdModel, NoQuoteOrWhiteSpaceSurroundsTheModel) {
    const tolvane::testing::TempDir dir;
    const auto ppd_file = dir.path() / "printer.ppd";
    // Quotes and white space are stripped from both ends in any mixture, while inner double spaces
    // and backslashes stay. In the second case, the leading quote, space and quote all go and the
    // missing closing quote does no harm. A value of nothing but a tab becomes an empty model, not
    // a missing one.
    const std::pair<std::string_view, std::string> cases[] = {
        {"*NickName: \" Acme Laser \"\n", "Acme Laser"},
        {"*NickName:   \" \"Acme  \\as\n", "Acme  \\as"},
        {"*ModelName: \"\t\"\n", ""},
    };
    for (const auto& [ppd, model] : cases) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read; opening it also drops the previous case's text.
        std::ofstream{ppd_file} << ppd;
        EXPECT_EQ(read_ppd_model(ppd_file), model) << ppd;
    }
}

// The PPD file of this name would give "Generic Printer", so the empty result shows that the
// option is used as soon as it is present, whatever its value.
TEST(PrintingPpdModel, MakeAndModelOptionWinsEvenWhenEmpty) {
    const PrinterInfo printer = printer_info(
        {.name = "model-line-first", .options = {{"printer-make-and-model", ""}}}, PPD_DIR);
    EXPECT_EQ(printer.driver, "");
}

// The name leads back into the same folder, to a PPD file that exists and has a model. The missing
// driver therefore shows that the name was refused, not that the file was absent.
TEST(PrintingPpdModel, NameWithASlashReadsNoFileOutsideTheFolder) {
    const PrinterInfo printer = printer_info({.name = "../ppd/model-line-first"}, PPD_DIR);
    EXPECT_EQ(printer.driver, std::nullopt);
}

struct OptionsCase {
    std::map<std::string, std::string> options;
    std::string state;
    bool accepting;
    std::optional<std::string> uri;
};

TEST(PrintingPrinterInfo, StateAcceptingAndUriFromTheOptions) {
    // Values are compared exactly. "3 " with its trailing space is an unknown state, and "TRUE",
    // "1" and " true" all count as not accepting. Missing options give "unknown", false and no
    // URI.
    const std::vector<OptionsCase> cases = {
        {{{"printer-state", "3"},
          {"printer-is-accepting-jobs", "true"},
          {"device-uri", "ipp://printer.local/ipp/print"}},
         "idle",
         true,
         "ipp://printer.local/ipp/print"},
        {{{"printer-state", "4"}}, "printing", false, std::nullopt},
        {{{"printer-state", "5"}, {"printer-is-accepting-jobs", "TRUE"}},
         "disabled",
         false,
         std::nullopt},
        {{{"printer-state", "6"}, {"printer-is-accepting-jobs", "1"}},
         "unknown",
         false,
         std::nullopt},
        {{{"printer-state", "3 "}, {"printer-is-accepting-jobs", " true"}},
         "unknown",
         false,
         std::nullopt},
        {{}, "unknown", false, std::nullopt},
    };
    for (const OptionsCase& c : cases) {
        const PrinterInfo printer =
            printer_info({.name = "p", .options = c.options}, PPD_DIR / "none");
        EXPECT_EQ(printer.name, "p");
        EXPECT_EQ(printer.state, c.state) << ::testing::PrintToString(c.options);
        EXPECT_EQ(printer.accepting, c.accepting) << ::testing::PrintToString(c.options);
        EXPECT_EQ(printer.uri, c.uri) << ::testing::PrintToString(c.options);
    }
}

TEST(PrintingDestinations, LeavesOutNamelessDestinationsAndIncompleteOptions) {
    // Only the first option has both a name and a value, so it alone may survive. The casts are
    // needed because libcups declares these fields as char*; the literals behind them must not be
    // written to.
    std::array<cups_option_t, 3> options = {{
        {const_cast<char*>("printer-state"), const_cast<char*>("3")},
        {nullptr, const_cast<char*>("orphan value")},
        {const_cast<char*>("device-uri"), nullptr},
    }};
    // The middle destination has no name and is dropped, so the third input becomes the second
    // result, while the warning still uses the input index 1.
    const std::array<cups_dest_t, 3> dests = {{
        {const_cast<char*>("first"), nullptr, 0, static_cast<int>(options.size()), options.data()},
        {nullptr, nullptr, 1, 0, nullptr},
        {const_cast<char*>("caf\xe9"), nullptr, 0, 0, nullptr},
    }};

    ::testing::internal::CaptureStderr();
    const std::vector<CupsDestination> destinations = to_cups_destinations(dests);
    // Fetching the text also ends the capture, so it comes before the ASSERT below, which could
    // otherwise leave the test with stderr still redirected.
    const std::string stderr_text = ::testing::internal::GetCapturedStderr();

    ASSERT_EQ(destinations.size(), 2u);
    EXPECT_EQ(destinations[0].name, "first");
    EXPECT_EQ(destinations[0].options,
              (std::map<std::string, std::string>{{"printer-state", "3"}}));
    // The lone byte E9 is not valid UTF-8 and is replaced by U+FFFD, encoded as EF BF BD, so the
    // destination is kept.
    EXPECT_EQ(destinations[1].name, "caf\xEF\xBF\xBD");
    // Comparing the complete text also shows that the two incomplete options were dropped without
    // a warning.
    EXPECT_EQ(stderr_text,
              "Warning: Failed to parse destination at index 1: Null pointer encountered\n");
}

struct UserAgentCase {
    const char* user_agent;
    std::optional<std::string> version;
};

TEST(PrintingUserAgent, VersionWordOfTheFirstWord) {
    // The first word must start with exactly "CUPS/", and the rest of that word is the version.
    // "CUPS/ 2.4" thus gives an empty version because the word ends at the space, and a CUPS word
    // in second place is not looked for. A null pointer gives "2.4", unlike an empty text, which
    // gives none.
    const std::vector<UserAgentCase> cases = {
        {nullptr, "2.4"},
        {"", std::nullopt},
        {"CUPS/2.3.4 (Darwin 23.1.0; arm64) IPP/2.0", "2.3.4"},
        {"  CUPS/2.4.2\tIPP/2.1", "2.4.2"},
        {"CUPS/", ""},
        {"CUPS/ 2.4", ""},
        {"IPP/2.0 CUPS/2.4", std::nullopt},
        {"cups/2.4", std::nullopt},
    };
    for (const UserAgentCase& c : cases) {
        EXPECT_EQ(spooler_version_from_user_agent(c.user_agent), c.version)
            << (c.user_agent != nullptr ? c.user_agent : "(no text)");
    }
}

struct LogCase {
    // Candidates in order of preference; must not be empty, as the failure message prints the
    // first.
    std::vector<std::filesystem::path> logs;
    std::vector<std::string> problems;
};

// Counting from 25 down to 6 gives 20 lines, the most the reader examines, newest first. The
// padding matters: problem 6 has the time 11:00:06.
std::vector<std::string> tail_all_problems() {
    std::vector<std::string> lines;
    for (int n = 25; n >= 6; --n) {
        lines.push_back(
            fmt::format("E [17/Dec/2026:11:00:{:02d} +0000] Problem {}: write error", n, n));
    }
    return lines;
}

TEST(PrintingErrorLog, RecentProblemLinesNewestFirst) {
    // A missing log or one that is not UTF-8 passes the turn to the next, but an empty log is a
    // valid answer: with empty.log first, the fallback's error must not show up. The capitals case
    // shows that upper-case words match and that trailing spaces are kept.
    const std::vector<LogCase> cases = {
        {{LOG_DIR / "fifty-lines.log"},
         {"E [17/Dec/2026:10:00:49 +0000] Filter failed on line 49",
          "W [17/Dec/2026:10:00:35 +0000] Printer state warning on line 35"}},
        {{LOG_DIR / "tail-all-problems.log"}, tail_all_problems()},
        {{LOG_DIR / "capitals.log"}, {"W [17/Dec/2026:12:00:01 +0000] WARNING: Toner low  "}},
        {{LOG_DIR / "not-utf8.log", LOG_DIR / "fallback.log"},
         {"E [17/Dec/2026:14:00:01 +0000] Unable to open device: failed"}},
        {{LOG_DIR / "missing.log", LOG_DIR / "fallback.log"},
         {"E [17/Dec/2026:14:00:01 +0000] Unable to open device: failed"}},
        {{LOG_DIR / "empty.log", LOG_DIR / "fallback.log"}, {}},
        {{LOG_DIR / "missing.log", LOG_DIR / "not-utf8.log"}, {}},
    };
    for (const LogCase& c : cases) {
        EXPECT_EQ(read_recent_cups_errors(c.logs), c.problems) << c.logs.front();
    }
}

/// A FIFO, a socket, a directory and a device beside each other in `dir`: none of them a
/// regular file, and the FIFO has no writer.
class OddFiles {
  public:
    // The checks here are EXPECT because ASSERT returns from the function, which does not compile
    // in a constructor.
    explicit OddFiles(const std::filesystem::path& dir) : fifo_(dir / "fifo") {
        EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        const auto socket_path = dir / "socket";
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
        // Binding creates the socket file, and closing the descriptor does not remove it, so the
        // path remains as a socket without a listener.
        EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(socket);
        // /dev/null is the subtle one: it opens and reads as empty, so without a check of the file
        // type it would pass for an empty log and stop the fallback.
        all_ = {fifo_, socket_path, dir, "/dev/null"};
    }

    const std::vector<std::filesystem::path>& all() const { return all_; }

    /// Runs `read` on another thread, bounded: a read left waiting in the FIFO's open is let go
    /// by a writer that comes and goes, so a failing test ends instead of hanging.
    template <typename Read>
    auto bounded(Read read) const {
        // The future's destructor would wait for a stuck read, so the FIFO has to be released
        // before this function can return.
        auto reading = std::async(std::launch::async, std::move(read));
        const bool in_time = tolvane::testing::ready_in_time(reading);
        if (!in_time)
            ::close(::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK));
        EXPECT_TRUE(in_time) << "the read waited";
        // Reached after a timeout as well, so the caller still compares the result and an
        // exception from the read still comes through.
        return reading.get();
    }

  private:
    std::filesystem::path fifo_;
    std::vector<std::filesystem::path> all_;
};

TEST(PrintingErrorLog, ALogThatIsNotARegularFileFallsBackAtOnce) {
    const tolvane::testing::TempDir dir;
    const OddFiles odd{dir.path()};
    for (const std::filesystem::path& log : odd.all()) {
        // The fallback's line can appear only if the odd file was passed over rather than taken as
        // a log without problems.
        const std::vector<std::filesystem::path> logs = {log, LOG_DIR / "fallback.log"};
        EXPECT_THAT(odd.bounded([&] { return read_recent_cups_errors(logs); }),
                    ElementsAre("E [17/Dec/2026:14:00:01 +0000] Unable to open device: failed"))
            << log;
    }
}

TEST(PrintingPpdModel, APpdFileThatIsNotARegularFileGivesNoDriverAtOnce) {
    const tolvane::testing::TempDir dir;
    const OddFiles odd{dir.path()};
    for (const std::filesystem::path& ppd : odd.all()) {
        // printer_info reads "<name>.ppd" in the folder it is given.
        const auto link = dir.path() / "odd.ppd";
        // create_symlink fails if the link exists. Removing takes away the link and not its
        // target, and on the first round, with nothing there, it is no error.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(ppd, link);
        EXPECT_EQ(odd.bounded([&] { return printer_info({.name = "odd"}, dir.path()).driver; }),
                  std::nullopt)
            << ppd;
    }
}

// The scan runs from the back. "late error" uses one of the three lines, then the two plain lines
// use up the rest, so "early error" is never reached although only one problem was found.
TEST(PrintingErrorLog, EveryExaminedLineCountsAgainstTheLimit) {
    const std::vector<std::string_view> lines = {"early error", "plain", "plain", "late error"};
    // Each call shortens this span from the end, so a later call goes on where the last one
    // stopped; it only refers to lines, which has to outlive it.
    std::span<const std::string_view> unexamined{lines};
    std::size_t lines_left = 3;

    EXPECT_EQ(next_recent_cups_error(unexamined, lines_left), "late error");
    EXPECT_EQ(lines_left, 2u);
    EXPECT_EQ(next_recent_cups_error(unexamined, lines_left), std::nullopt);
    EXPECT_EQ(lines_left, 0u);
    EXPECT_THAT(unexamined, ElementsAre("early error"));
}

TEST(PrintingErrorLog, WithinTheBoundTheWholeLogIsJudgedPastItOnlyTheLastLinesRead) {
    const tolvane::testing::TempDir dir;
    std::string log = "I line 1\nI caf\xE9 on line 2\n";
    for (int line = 3; line < 30; ++line)
        log += fmt::format("I line {}\n", line);
    log += "E failed on line 30\n";
    std::ofstream{dir.path() / "error_log"} << log;
    std::ofstream{dir.path() / "error.log"} << "E fallback failed\n";
    const std::vector<std::filesystem::path> logs = {dir.path() / "error_log",
                                                     dir.path() / "error.log"};

    // Blocks far smaller than the log, so the last 20 lines are held long before its start.
    EXPECT_THAT(read_recent_cups_errors(logs, {.limit = log.size(), .block = 16}),
                ElementsAre("E fallback failed"));
    EXPECT_THAT(read_recent_cups_errors(logs, {.limit = log.size() - 1, .block = 16}),
                ElementsAre("E failed on line 30"));
}

TEST(PrintingErrorLog, ALineWhoseStartLiesPastTheBoundIsNotExamined) {
    const tolvane::testing::TempDir dir;
    const std::string log = "E " + std::string(100, 'x') + " failed\nI ok\n";
    std::ofstream{dir.path() / "error_log"} << log;
    const std::vector<std::filesystem::path> logs = {dir.path() / "error_log"};

    // A limit of 114 cuts off just the leading "E". The rest still contains "failed", but a line
    // without its start is not reported.
    EXPECT_THAT(read_recent_cups_errors(logs, {.limit = log.size() - 1}), IsEmpty());
    EXPECT_THAT(read_recent_cups_errors(logs, {.limit = log.size()}),
                ElementsAre(log.substr(0, log.find('\n'))));
}

TEST(PrintingPpdModel, ReadUpToTheModelLineWithinTheBound) {
    const tolvane::testing::TempDir dir;
    const auto ppd = dir.path() / "printer.ppd";
    const std::string head = "*PPD-Adobe: \"4.3\"\n*NickName: \"Acme\"\n";

    // What follows the model line is not read, so it is not judged either.
    std::ofstream{ppd} << head << "*Note: caf\xE9\n";
    EXPECT_EQ(read_ppd_model(ppd), "Acme");
    std::ofstream{ppd} << "*Note: caf\xE9\n" << head;
    // Now the invalid byte comes before the model line, so it is read on the way there and the
    // file gives no model.
    EXPECT_EQ(read_ppd_model(ppd), std::nullopt);

    // The model line counts once its line end lies within the bound.
    std::ofstream{ppd} << head << std::string(100, '%') << "\n";
    // The head is 36 bytes long, 18 for each line, so this limit just takes in the line end after
    // "Acme".
    EXPECT_EQ(read_ppd_model(ppd, {.limit = head.size()}), "Acme");
    // At 35 bytes the closing quote is still inside but the line end is not, so the line might go
    // on and does not count.
    EXPECT_EQ(read_ppd_model(ppd, {.limit = head.size() - 1}), std::nullopt);

    // The file's last line needs no line end once the file is read to its end.
    std::ofstream{ppd} << head.substr(0, head.size() - 1);
    EXPECT_EQ(read_ppd_model(ppd), "Acme");
}

}  // namespace
}  // namespace tolvane::collectors
