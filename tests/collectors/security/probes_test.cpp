/*
 * Runs the security probes on a made-up machine and checks the agent records they return. The
 * fixture gives each test a temporary folder with a file tree, a proc tree and a call log, and
 * steers the commands through environment variables: LAUNCHD_JOBS picks the known jobs, PATH the
 * commands, and TOLVANE_CALL_LOG the file that records the queries. A test calls use_machine
 * first, then adds folders and fake processes, and only then probes. The table tests wipe the
 * trees before each case.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "collectors/section_runtime.hpp"
#include "collectors/security/security.hpp"
#include "platform/fake_proc_tree.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::collectors {
namespace {

namespace fs = std::filesystem;
using testing::FakeProcess;
using testing::ScopedEnv;
using testing::TempDir;
using Texts = std::vector<std::string>;

fs::path fixtures() {
    return testing::fixture_path("security");
}

/// A machine of our own: a fake file-system and proc tree, launchctl's jobs from a fixture
/// folder, the fixture commands alone on PATH, and a log of the launchctl queries.
class SecurityProbes : public ::testing::Test {
  protected:
    fs::path tree() const { return temp_.path() / "root"; }
    fs::path proc() const { return temp_.path() / "proc"; }
    platform::MachineRoots roots() const { return {tree(), proc()}; }

    /// launchctl knows the jobs of `jobs` (a folder of fixtures/security/jobs, or none);
    /// `ninja_cli` (a fixture folder, or none) puts a ninjarmm-cli on PATH.
    void use_machine(const char* jobs, const char* ninja_cli = nullptr) {
        // Without `jobs` the variable names a folder that is not created, so no job is known.
        const fs::path job_dir = jobs ? fixtures() / "jobs" / jobs : temp_.path() / "no-jobs";
        // emplace destroys the ScopedEnv already held before it builds the new one, so a second
        // call in the same test ends the earlier setting first instead of stacking on it.
        jobs_.emplace("LAUNCHD_JOBS", job_dir.string());
        // PATH is replaced, not extended, so an agent's command installed on the real machine
        // cannot be found through it.
        std::string search_path = (fixtures() / "bin").string();
        if (ninja_cli)
            search_path += ":" + (fixtures() / ninja_cli).string();
        path_.emplace("PATH", search_path);
        // Existing folders are accepted, so use_machine may be called repeatedly; it does not
        // empty them.
        fs::create_directories(tree());
        fs::create_directories(proc());
    }

    void make_directory(const fs::path& path) {
        // relative_path drops the leading slash, so "/Library/X" lands in the tree as
        // root/Library/X. Joined as it is, an absolute path would replace the tree's path and the
        // folder would be made on the real file system.
        fs::create_directories(tree() / path.relative_path());
    }

    Texts calls() const { return testing::read_lines(temp_.path() / "calls"); }

    // Must stay the first member: call_log_ uses its path during construction, and members are
    // destroyed in reverse order, so the folder outlives the environment settings that point into
    // it.
    TempDir temp_;
    ScopedEnv call_log_{"TOLVANE_CALL_LOG", (temp_.path() / "calls").string()};
    // These two stay empty until use_machine fills them.
    std::optional<ScopedEnv> jobs_;
    std::optional<ScopedEnv> path_;
};

TEST_F(SecurityProbes, LaunchdStateComesFromTheJobListing) {
    use_machine("ninja-active");
    EXPECT_EQ(launchd_service_state("com.ninjarmm.agent"), "active");
    EXPECT_EQ(launchd_service_state("com.example.unknown"), std::nullopt);  // launchctl exits 113

    use_machine("ninja-loaded");
    EXPECT_EQ(launchd_service_state("com.ninjarmm.agent"), "loaded");

    // Leaves no launchctl to be found, since this folder is not created; the answer must then be
    // no value, not a failure.
    path_.emplace("PATH", (temp_.path() / "empty").string());
    EXPECT_EQ(launchd_service_state("com.ninjarmm.agent"), std::nullopt);
}

TEST_F(SecurityProbes, ProcessRunningLooksForTheTextInEveryName) {
    use_machine(nullptr);
    // Both processes have a short name cut off before the end of the text searched for. The first
    // match must therefore come from the executable's path, the second from the command line.
    testing::add_fake_process(
        proc(),
        {88, "ninjarmm-macag", {}, "/Applications/NinjaRMMAgent/programfiles/ninjarmm-macagent"});
    testing::add_fake_process(proc(),
                              {89,
                               "Duo Desktop Hel",
                               {"/Applications/Duo Desktop.app/Contents/MacOS/Duo Desktop Helper"},
                               ""});

    EXPECT_TRUE(process_running("ninjarmm-macagent", proc()));
    EXPECT_TRUE(process_running("Duo Desktop Helper", proc()));
    // Case counts, and a proc folder that does not exist gives false.
    EXPECT_FALSE(process_running("duo desktop", proc()));
    EXPECT_FALSE(process_running("ninjarmm", temp_.path() / "no-proc"));
}

// A null `jobs` means that launchctl knows no job, a null `ninja_cli` that no ninjarmm-cli is on
// PATH.
struct NinjaCase {
    const char* name;
    const char* jobs;
    const char* ninja_cli;
    std::vector<const char*> directories;
    std::vector<FakeProcess> processes;
    AgentStatus expected;
};

// An active job counts as running without any process, while a loaded one needs the agent's
// process to be seen. The CLI alone is enough for installed. A blank version is kept as an empty
// text, but a failing CLI gives no version.
TEST_F(SecurityProbes, ProbesNinjaOne) {
    const FakeProcess agent = {
        501, "ninjarmm-macag", {}, "/Applications/NinjaRMMAgent/programfiles/ninjarmm-macagent"};
    const NinjaCase cases[] = {
        {"running job, version from the CLI",
         "ninja-active",
         "ninja-cli",
         {"/Applications/NinjaRMMAgent"},
         {},
         {"NinjaOne RMM Agent", true, true, "active", "5.8.9154", std::nullopt}},
        {"loaded job, agent process seen",
         "ninja-loaded",
         nullptr,
         {"/Library/NinjaRMMAgent"},
         {agent},
         {"NinjaOne RMM Agent", true, true, "loaded", std::nullopt, std::nullopt}},
        {"loaded job, no process",
         "ninja-loaded",
         nullptr,
         {"/Applications/NinjaRMMAgent"},
         {},
         {"NinjaOne RMM Agent", true, false, "loaded", std::nullopt, std::nullopt}},
        {"installed by the CLI alone, blank version",
         nullptr,
         "ninja-cli-blank",
         {},
         {},
         {"NinjaOne RMM Agent", true, false, std::nullopt, "", std::nullopt}},
        {"failing CLI",
         nullptr,
         "ninja-cli-failing",
         {},
         {},
         {"NinjaOne RMM Agent", true, false, std::nullopt, std::nullopt, std::nullopt}},
        {"absent",
         nullptr,
         nullptr,
         {},
         {},
         {"NinjaOne RMM Agent", false, false, std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const NinjaCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Wiping comes before use_machine, which creates both trees again. Without it, folders and
        // processes of earlier cases would still be found, and "absent" would report an installed
        // agent.
        fs::remove_all(tree());
        fs::remove_all(proc());
        use_machine(c.jobs, c.ninja_cli);
        for (const char* directory : c.directories)
            make_directory(directory);
        for (const FakeProcess& process : c.processes)
            testing::add_fake_process(proc(), process);

        const AgentStatus status = probe_ninjaone(roots());

        EXPECT_EQ(status.name, c.expected.name);
        EXPECT_EQ(status.installed, c.expected.installed);
        EXPECT_EQ(status.running, c.expected.running);
        EXPECT_EQ(status.service_state, c.expected.service_state);
        EXPECT_EQ(status.version, c.expected.version);
        EXPECT_EQ(status.details, std::nullopt);
    }
}

struct DuoCase {
    const char* name;
    const char* jobs;
    std::vector<const char*> directories;
    std::vector<FakeProcess> processes;
    bool installed;
    bool running;
    std::optional<std::string> service_state;
    // The launchctl calls expected, in order; they show whether the older label was asked.
    Texts queries;
};

// The older label is asked only if the current one is unknown; "loaded" is already an answer.
// Installed and running are judged apart: an active older job without any folder gives running but
// not installed.
TEST_F(SecurityProbes, ProbesDuoDesktopWithTheOlderLabelAsFallback) {
    const FakeProcess app = {
        720, "Duo Desktop", {"/Applications/Duo Desktop.app/Contents/MacOS/Duo Desktop"}, ""};
    const DuoCase cases[] = {
        {"current label loaded: older label not asked, process decides",
         "duo-loaded",
         {"/Applications/Duo Desktop.app"},
         {app},
         true,
         true,
         "loaded",
         {"launchctl list com.duo.desktop"}},
        {"current label loaded, no process",
         "duo-loaded",
         {"/Library/Application Support/Duo/Duo Desktop"},
         {},
         true,
         false,
         "loaded",
         {"launchctl list com.duo.desktop"}},
        {"older label active",
         "duo-legacy-active",
         {},
         {},
         false,
         true,
         "active",
         {"launchctl list com.duo.desktop", "launchctl list com.duosecurity.desktop"}},
        {"neither label",
         nullptr,
         {},
         {},
         false,
         false,
         std::nullopt,
         {"launchctl list com.duo.desktop", "launchctl list com.duosecurity.desktop"}},
    };
    for (const DuoCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree());
        fs::remove_all(proc());
        // Queries of the case before would otherwise still be in the log and spoil the comparison.
        // Removing a file that does not exist is no error, which matters for the first case.
        fs::remove(temp_.path() / "calls");
        use_machine(c.jobs);
        for (const char* directory : c.directories)
            make_directory(directory);
        for (const FakeProcess& process : c.processes)
            testing::add_fake_process(proc(), process);

        const AgentStatus status = probe_duo_desktop(roots());

        EXPECT_EQ(status.name, "Duo Desktop");
        EXPECT_EQ(status.installed, c.installed);
        EXPECT_EQ(status.running, c.running);
        EXPECT_EQ(status.service_state, c.service_state);
        EXPECT_EQ(status.version, std::nullopt);
        EXPECT_EQ(status.details, std::nullopt);
        EXPECT_EQ(calls(), c.queries);
    }
}

TEST_F(SecurityProbes, CollectsBothAgentsInOrder) {
    use_machine("ninja-active", "ninja-cli");
    make_directory("/Applications/NinjaRMMAgent");

    // Waits for the asynchronous collector to finish. The log then shows NinjaOne asked before
    // Duo, and two Duo queries because this machine knows neither label.
    const SecurityInfo info = block_on_section(collect_security_async(roots()));

    EXPECT_EQ(info.ninjaone.name, "NinjaOne RMM Agent");
    EXPECT_EQ(info.ninjaone.service_state, "active");
    EXPECT_EQ(info.ninjaone.version, "5.8.9154");
    EXPECT_EQ(info.duo_desktop.name, "Duo Desktop");
    EXPECT_FALSE(info.duo_desktop.installed);
    EXPECT_EQ(info.duo_desktop.service_state, std::nullopt);
    EXPECT_EQ(calls(), (Texts{"launchctl list com.ninjarmm.agent", "launchctl list com.duo.desktop",
                              "launchctl list com.duosecurity.desktop"}));
}

TEST_F(SecurityProbes, CollectsThisMachineWithoutAgents) {
    use_machine(nullptr);

    // No roots are passed here, so the fixture's trees play no part; only the environment is
    // replaced. `running` is not checked.
    const SecurityInfo info = collect_security();

    for (const AgentStatus* agent : {&info.ninjaone, &info.duo_desktop}) {
        EXPECT_FALSE(agent->installed);  // neither agent is on the build machines
        EXPECT_EQ(agent->service_state, std::nullopt);
        EXPECT_EQ(agent->version, std::nullopt);
        EXPECT_EQ(agent->details, std::nullopt);
    }
    EXPECT_EQ(info.ninjaone.name, "NinjaOne RMM Agent");
    EXPECT_EQ(info.duo_desktop.name, "Duo Desktop");
}

}  // namespace
}  // namespace tolvane::collectors
