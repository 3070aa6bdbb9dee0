/*
 * Checks how a launchctl listing becomes a ServicesInfo, first by handing text to
 * parse_launchctl_list, then by letting collect_services run a launchctl looked up through PATH.
 * The collector tests steer that run with PATH and TOLVANE_LAUNCHCTL_LIST, both set by scoped
 * objects that must exist before the call and outlive it. Units and failed units are flattened to
 * short texts, so content and order compare in one step. A LogCapture made before the call shows
 * whether the run warned.
 */
#include "collectors/services/services.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::collectors {
namespace {

using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::IsEmpty;

std::filesystem::path fixtures() {
    return testing::fixture_path();
}

// Units as "name=status" and failed units as "name=status", so a table row reads at a glance.
struct ParseCase {
    // Passed to SCOPED_TRACE, so a failed comparison names its row.
    const char* label;
    std::string output;
    std::vector<std::string> units;
    // The status here is the exit text: a job with status 78 is com.a=failed in units and
    // com.a=exit code 78 in this list.
    std::vector<std::string> failed_units;
};

// Keeps the order of info.units, so comparing the result also checks that units stay in listing
// order.
std::vector<std::string> unit_texts(const ServicesInfo& info) {
    std::vector<std::string> texts;
    for (const auto& unit : info.units)
        texts.push_back(unit.name + "=" + unit.status);
    return texts;
}

std::vector<std::string> failed_texts(const ServicesInfo& info) {
    std::vector<std::string> texts;
    for (const auto& unit : info.failed_units)
        texts.push_back(unit.name + "=" + unit.status);
    return texts;
}

// The first line is dropped whatever it holds. After that a first field of exactly "-" means no
// process, and only then does the status text choose between stopped and failed. So "412 -9 com.a"
// is running despite the -9, while "- -9 com.a" fails with exit code -9.
TEST(ParseLaunchctlList, ClassifiesEachLine) {
    const std::vector<ParseCase> cases = {
        {"running job ignores its status column",
         "PID\tStatus\tLabel\n412\t-9\tcom.a\n",
         {"com.a=running"},
         {}},
        {"no process and status 0 is stopped", "h\n-\t0\tcom.a\n", {"com.a=stopped"}, {}},
        {"exit status 78 fails", "h\n-\t78\tcom.a\n", {"com.a=failed"}, {"com.a=exit code 78"}},
        {"a signal keeps its sign", "h\n-\t-9\tcom.a\n", {"com.a=failed"}, {"com.a=exit code -9"}},
        {"the first line is dropped even when it is a job",
         "-\t78\tcom.first\n-\t0\tcom.b\n",
         {"com.b=stopped"},
         {}},
        {"a label with a blank is cut at it",
         "h\n-\t0\tcom.vendor Helper App\n",
         {"com.vendor=stopped"},
         {}},
        {"short lines are skipped", "h\n-\t0\n\n412\n-\t0\tcom.a\n", {"com.a=stopped"}, {}},
        {"carriage returns and runs of blanks",
         "h\r\n  -   0   com.a\r\n7 0 com.b\r\n",
         {"com.a=stopped", "com.b=running"},
         {}},
        {"unicode white space separates fields",
         "h\n-\xC2\xA0"
         "0\xE3\x80\x80"
         "com.a\n",
         {"com.a=stopped"},
         {}},
        {"only a dash counts as no process", "h\n--\t0\tcom.a\n", {"com.a=running"}, {}},
        {"a status other than exactly 0 fails",
         "h\n-\t00\tcom.a\n",
         {"com.a=failed"},
         {"com.a=exit code 00"}},
        {"header only", "PID\tStatus\tLabel\n", {}, {}},
        {"empty output", "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto info = parse_launchctl_list(c.output);
        EXPECT_EQ(unit_texts(info), c.units);
        EXPECT_EQ(failed_texts(info), c.failed_units);
        // The total follows the units kept, not the lines read: the row with short lines has five
        // lines but gives a total of 1.
        EXPECT_EQ(info.total_count, c.units.size());
        EXPECT_EQ(info.failed_count, c.failed_units.size());
    }
}

TEST(ParseLaunchctlList, FillsFixedFieldsAndCounts) {
    // Three jobs with a process, two stopped and one failed make 3 + 2 + 1 = 6 units. r3 counts as
    // running although its status is 1.
    const auto info = parse_launchctl_list(
        "PID\tStatus\tLabel\n1\t0\tr1\n2\t0\tr2\n3\t1\tr3\n-\t0\ts1\n-\t0\ts2\n-\t78\tf1\n");
    EXPECT_EQ(info.total_count, 6u);
    EXPECT_EQ(info.running_count, 3u);
    EXPECT_EQ(info.failed_count, 1u);
    // FieldsAre matches members by position and needs one matcher for each, so adding or
    // reordering members of the unit type means changing this line too.
    EXPECT_THAT(info.units.back(), FieldsAre("f1", "failed", "", "system"));
    EXPECT_THAT(info.failed_units, ElementsAre(FieldsAre("f1", "exit code 78", "", "", "system")));
}

TEST(CollectServices, ReadsTheRecordedListing) {
    testing::ScopedPathPrefix path{(fixtures() / "services" / "bin").string()};
    testing::ScopedEnv listing{"TOLVANE_LAUNCHCTL_LIST",
                               (fixtures() / "services" / "launchctl_list.txt").string()};
    testing::LogCapture logs;

    const auto info = collect_services();

    EXPECT_THAT(
        unit_texts(info),
        ElementsAre("com.apple.SafariHistoryServiceAgent=stopped", "com.apple.Finder=running",
                    "com.apple.ReportCrash.Root=failed",
                    "com.apple.mdworker.shared.0B000000-0600-0000-0000-000000000000=running",
                    "com.apple.quicklook.ThumbnailsAgent=failed",
                    "com.apple.cfprefsd.xpc.agent=running", "com.openssh.ssh-agent=stopped"));
    EXPECT_THAT(failed_texts(info),
                ElementsAre("com.apple.ReportCrash.Root=exit code 78",
                            "com.apple.quicklook.ThumbnailsAgent=exit code -9"));
    // The seven units are three running, two failed and two stopped; failed units stay part of the
    // total.
    EXPECT_EQ(info.total_count, 7u);
    EXPECT_EQ(info.running_count, 3u);
    EXPECT_EQ(info.failed_count, 2u);
    EXPECT_THAT(logs.messages(), IsEmpty());
}

TEST(CollectServices, HeaderOnlyGivesAnEmptySectionWithoutWarning) {
    testing::ScopedPathPrefix path{(fixtures() / "services" / "bin").string()};
    testing::ScopedEnv listing{
        "TOLVANE_LAUNCHCTL_LIST",
        (fixtures() / "services" / "launchctl_list_header_only.txt").string()};
    testing::LogCapture logs;

    const auto info = collect_services();

    EXPECT_THAT(info.units, IsEmpty());
    EXPECT_EQ(info.total_count, 0u);
    // A listing without jobs is still a successful run, so it must not log the warning that a
    // failed run does.
    EXPECT_THAT(logs.messages(), IsEmpty());
}

// A launchctl that cannot be found and one that runs but fails must look the same to the caller:
// an empty section, zero counts and a single warning.
void expect_failed_run_reported(const testing::LogCapture& logs, const ServicesInfo& info) {
    EXPECT_THAT(info.units, IsEmpty());
    EXPECT_THAT(info.failed_units, IsEmpty());
    EXPECT_EQ(info.total_count, 0u);
    EXPECT_EQ(info.running_count, 0u);
    EXPECT_EQ(info.failed_count, 0u);
    // Must be an ASSERT, because records().front() below needs at least one record. A failure
    // returns from this helper only, not from the test that called it.
    ASSERT_THAT(logs.messages(), ElementsAre("services/macos: failed to run launchctl list"));
    EXPECT_THAT(logs.records().front(),
                ::testing::HasSubstr("WARN  tolvane_diagnostic_lib::collectors::services::macos]"));
}

TEST(CollectServices, MissingLaunchctlWarnsOnce) {
    testing::TempDir empty;
    // PATH is replaced rather than extended, so a launchctl installed on the machine is not found
    // either.
    testing::ScopedEnv path{"PATH", empty.path().string()};
    testing::LogCapture logs;

    const auto info = collect_services();

    expect_failed_run_reported(logs, info);
}

TEST(CollectServices, FailingLaunchctlWarnsOnce) {
    testing::TempDir empty;
    testing::ScopedPathPrefix path{(fixtures() / "services" / "bin").string()};
    // The program is found this time, but the listing it is pointed at does not exist, so the run
    // itself fails.
    testing::ScopedEnv listing{"TOLVANE_LAUNCHCTL_LIST", (empty.path() / "missing").string()};
    testing::LogCapture logs;

    const auto info = collect_services();

    expect_failed_run_reported(logs, info);
}

}  // namespace
}  // namespace tolvane::collectors
