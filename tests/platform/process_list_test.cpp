/*
 * Checks how a process gets its names and how processes are listed from a proc tree. The name
 * rules are tested first on plain strings, then through a fake tree on disk, a missing tree and
 * the machine's own /proc. The last test feeds hand-made entries to the name search, so it needs
 * no tree.
 */
#include "platform/process_list.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fake_proc_tree.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::platform {
namespace {

using testing::FakeProcess;
using testing::TempDir;
using Names = std::vector<std::string>;

// Holds the three raw texts for one process and the names expected from them, in order.
struct NamesCase {
    std::string_view exe;
    std::string_view cmdline;
    std::string_view comm;
    Names names;
};

TEST(ProcessNames, TakesExecutableArgvZeroAndShortNameOnce) {
    using namespace std::string_view_literals;
    // The sv suffix matters: built from a plain literal, a view ends at the first NUL and loses
    // later arguments. In the sleep case the executable gives "sleep", argument zero gives
    // "vpnagentd", and the short name is dropped as a repeat. The " (deleted)" ending is cut
    // before names are compared, so that case yields one name.
    const NamesCase cases[] = {
        // The kernel's short name is cut at 15 bytes; the other two keep the full name.
        {"/opt/cisco/secureclient/bin/Cisco Secure Client Agent",
         "/opt/cisco/secureclient/bin/Cisco Secure Client Agent\0-d\0"sv,
         "Cisco Secure Cl\n",
         {"Cisco Secure Client Agent", "Cisco Secure Cl"}},
        {"/usr/bin/sleep",
         "vpnagentd\0"
         "60\0"sv,
         "sleep\n",
         {"sleep", "vpnagentd"}},
        {"/usr/sbin/vpnagentd (deleted)", "/usr/sbin/vpnagentd\0"sv, "vpnagentd\n", {"vpnagentd"}},
        // Kernel threads have neither an executable nor arguments.
        {"", "", "kworker/0:1\n", {"kworker/0:1"}},
        {"", "", "", {}},
        {"/bin/x\xFF", "", "x", {"x\xEF\xBF\xBD", "x"}},
    };
    for (const NamesCase& c : cases) {
        EXPECT_EQ(process_names(c.exe, c.cmdline, c.comm), c.names) << c.comm;
    }
}

TEST(ListProcesses, ReadsEveryNumericEntryOfAFakeProcTree) {
    TempDir proc;
    testing::add_fake_process(proc.path(), {412,
                                            "ninjarmm-macag",
                                            {"/Applications/NinjaRMMAgent/ninjarmm-macagent"},
                                            "/Applications/NinjaRMMAgent/ninjarmm-macagent"});
    // No arguments and no executable, so the short name is the sole source.
    testing::add_fake_process(proc.path(), {2, "kthreadd", {}, ""});
    // The name is not a number, so this folder must not be taken for a process.
    std::filesystem::create_directories(proc.path() / "sys");
    std::filesystem::create_directories(proc.path() / "77");  // vanished: no comm any more
    testing::write_file(proc.path() / "uptime", "1.0 2.0\n");

    std::vector<ProcessEntry> processes = list_processes(proc.path());
    // Directory order is unspecified; sorting by pid makes the indexes below dependable.
    std::ranges::sort(processes, {}, &ProcessEntry::pid);

    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(processes[0].pid, 2);
    EXPECT_EQ(processes[0].names, Names{"kthreadd"});
    EXPECT_EQ(processes[1].pid, 412);
    EXPECT_EQ(processes[1].names, (Names{"ninjarmm-macagent", "ninjarmm-macag"}));
}

TEST(ListProcesses, GivesNothingForAMissingProcTree) {
    EXPECT_TRUE(list_processes("/nonexistent/proc").empty());
}

TEST(ListProcesses, SeesThisProcessOnTheRealProcTree) {
    const std::string own_name =
        std::filesystem::read_symlink("/proc/self/exe").filename().string();
    const std::vector<ProcessEntry> processes = list_processes();

    const auto self =
        std::ranges::find(processes, static_cast<int>(::getpid()), &ProcessEntry::pid);
    // Stops here on failure, because the next line dereferences the iterator.
    ASSERT_NE(self, processes.end());
    EXPECT_NE(std::ranges::find(self->names, own_name), self->names.end());
}

TEST(AnyProcessName, TestsEveryNameOfEveryProcess) {
    const std::vector<ProcessEntry> processes = {{1, {"launchd"}},
                                                 {2, {"Duo Desktop Helper", "Duo Desktop Hel"}}};
    const auto contains = [](std::string_view text) {
        return [text](std::string_view name) { return name.contains(text); };
    };
    // The text occurs in the first name of the second process alone; its cut name ends at "Hel".
    EXPECT_TRUE(any_process_name(processes, contains("Desktop Helper")));
    EXPECT_FALSE(any_process_name(processes, contains("ninjarmm")));
    EXPECT_FALSE(any_process_name({}, contains("")));
}

}  // namespace
}  // namespace tolvane::platform
