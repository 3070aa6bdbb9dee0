/*
 * Checks the VPN probes on a machine made up in a temporary directory, with a file-system root, a
 * proc tree and fixture commands on PATH. A test usually prepares the tree, calls use_commands to
 * set PATH and then runs a probe. TOLVANE_CALL_LOG names the file in which the fixture commands
 * record their runs, so calls() shows what ran and in which order. Two tests look at the real
 * processes or the real file system instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "collectors/section_runtime.hpp"
#include "collectors/vpn/vpn.hpp"
#include "platform/fake_proc_tree.hpp"
#include "support/child_process.hpp"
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
    return testing::fixture_path("vpn");
}

// These two lists are what the recorded ifconfig and netstat output must yield. Several tests
// share them, so a changed recording needs a change here.
const Texts FIXTURE_TUNNELS = {"utun0", "utun1", "tun0"};
// Column spacing is kept exactly, since only the ends of a line are trimmed. The last route leaves
// through lo0 and is selected only because utun0 occurs in its destination.
const Texts FIXTURE_ROUTES = {
    "default            link#18            UCSIg               utun1",
    "10/8               10.64.0.1          UGSc                utun1",
    "10.64.0.1          10.64.12.34        UH                  utun1",
    "224.0.0/4          link#18            UmCSI               utun1",
    "default                                 fe80::%utun0                            UGcIg     "
    "          utun0",
    "fe80::%utun0/64                         fe80::a1b2:c3d4:e5f6:1234%utun0         UcI       "
    "          utun0",
    "fe80::a1b2:c3d4:e5f6:1234%utun0         link#15                                 UHLI      "
    "            lo0",
};

/// A machine of our own: a fake file-system tree and proc tree, the fixture commands alone on
/// PATH, and a log of the fixture commands run.
class VpnProbes : public ::testing::Test {
  protected:
    fs::path tree() const { return temp_.path() / "root"; }
    fs::path proc() const { return temp_.path() / "proc"; }

    // Earlier directories win a lookup, and fixture_dirs go before extra_dirs. Listing failing-bin
    // before bin therefore lets a failing command hide the working one of the same name.
    void use_commands(const Texts& fixture_dirs, const std::vector<fs::path>& extra_dirs = {}) {
        std::string search_path;
        for (const std::string& dir : fixture_dirs)
            search_path += (fixtures() / dir).string() + ":";
        for (const fs::path& dir : extra_dirs)
            search_path += dir.string() + ":";
        // emplace destroys an earlier ScopedEnv before it builds the new one, so a second call
        // replaces the setting instead of nesting inside it.
        path_.emplace("PATH", search_path);
    }

    /// Puts a fixture program at an absolute path of the fake tree.
    void install(const fs::path& path, const std::string& fixture_program) {
        // relative_path drops the leading slash. Joining an absolute path as it is would discard
        // tree() and place the link in the real file system.
        const fs::path target = tree() / path.relative_path();
        fs::create_directories(target.parent_path());
        // Throws if the target already exists, so a tree used again has to be cleared first.
        fs::create_symlink(fixtures() / fixture_program, target);
    }

    void make_directory(const fs::path& path) {
        fs::create_directories(tree() / path.relative_path());
    }

    Texts calls() const { return testing::read_lines(temp_.path() / "calls"); }

    platform::MachineRoots roots() const { return {tree(), proc()}; }

    // Must be declared before call_log_, whose initialiser uses its path. Destruction runs the
    // other way round, so the variable is restored before the directory goes.
    TempDir temp_;
    ScopedEnv call_log_{"TOLVANE_CALL_LOG", (temp_.path() / "calls").string()};
    // Empty until use_commands runs, because the directories are chosen by each test.
    std::optional<ScopedEnv> path_;
};

TEST_F(VpnProbes, FindsInstallationPathsInFixedOrderThenTheAgentOnThePath) {
    // Created in the reverse of the expected order, so the result shows the probe's own fixed
    // order. Installation paths are reported without the fake root, while the agent found on PATH
    // keeps its full location.
    make_directory("/Applications/Cisco/Cisco Secure Client.app");
    make_directory("/opt/cisco/secureclient");
    install("/opt/cisco/secureclient/bin/vpnagentd", "vpnagentd-version");
    use_commands({}, {tree() / "opt/cisco/secureclient/bin"});

    EXPECT_EQ(find_anyconnect_paths(tree()),
              (Texts{"/opt/cisco/secureclient", "/Applications/Cisco/Cisco Secure Client.app",
                     (tree() / "opt/cisco/secureclient/bin/vpnagentd").string()}));
}

TEST_F(VpnProbes, CountsFilesAndAllFourPathsButNotBrokenLinks) {
    make_directory("/opt/cisco/anyconnect");
    make_directory("/opt/cisco/secureclient");
    make_directory("/Applications/Cisco");
    // Opening and dropping the stream leaves an empty regular file, which has to count just like a
    // directory.
    std::ofstream(tree() / "Applications/Cisco/Cisco AnyConnect Secure Mobility Client.app");
    // The link exists but its target does not, so the existence check has to follow links to leave
    // it out.
    fs::create_symlink(tree() / "gone", tree() / "Applications/Cisco/Cisco Secure Client.app");
    use_commands({});

    EXPECT_EQ(find_anyconnect_paths(tree()),
              (Texts{"/opt/cisco/anyconnect", "/opt/cisco/secureclient",
                     "/Applications/Cisco/Cisco AnyConnect Secure Mobility Client.app"}));
}

TEST_F(VpnProbes, FindsNothingOnAMachineWithoutCiscoSoftware) {
    fs::create_directories(tree());
    use_commands({"bin"});

    EXPECT_EQ(find_anyconnect_paths(tree()), Texts{});
    EXPECT_EQ(read_anyconnect_version(tree()), std::nullopt);
}

struct VersionCase {
    const char* name;
    const char* anyconnect;    // fixture program at the first path, or none
    const char* secureclient;  // fixture program at the second path, or none
    std::optional<std::string> version;
};

// Blank output, a failing program and a missing one all send the search on to the second path. The
// result is empty only when neither path gives a version.
TEST_F(VpnProbes, ReadsTheFirstNonBlankVersion) {
    const VersionCase cases[] = {
        {"blank first, version second", "vpnagentd-blank", "vpnagentd-version", "5.1.2.42"},
        {"failing first", "vpnagentd-failing", "vpnagentd-version", "5.1.2.42"},
        {"missing first", nullptr, "vpnagentd-version", "5.1.2.42"},
        {"first wins", "vpnagentd-version", "vpnagentd-failing", "5.1.2.42"},
        {"nothing usable", "vpnagentd-blank", "vpnagentd-failing", std::nullopt},
    };
    use_commands({});
    for (const VersionCase& c : cases) {
        // Removes the links of the previous row. Otherwise install would throw on an existing
        // link, and the row without a first program would still find the old one.
        fs::remove_all(tree());
        if (c.anyconnect)
            install("/opt/cisco/anyconnect/bin/vpnagentd", c.anyconnect);
        if (c.secureclient)
            install("/opt/cisco/secureclient/bin/vpnagentd", c.secureclient);
        EXPECT_EQ(read_anyconnect_version(tree()), c.version) << c.name;
    }
}

TEST_F(VpnProbes, ListsTunnelInterfacesAndTheirRoutes) {
    use_commands({"bin"});

    EXPECT_EQ(list_tun_interfaces(), FIXTURE_TUNNELS);
    EXPECT_EQ(collect_vpn_routes(), FIXTURE_ROUTES);
    // The second ifconfig belongs to collect_vpn_routes, which reads the route table first and
    // then asks for the tunnels itself.
    EXPECT_EQ(calls(), (Texts{"ifconfig -l", "netstat -rn", "ifconfig -l"}));
}

TEST_F(VpnProbes, AFailingRouteTableStopsBeforeTheInterfaceList) {
    // failing-bin comes first, so its netstat is the one that runs. Without a table there is
    // nothing to select from, and ifconfig must not be started.
    use_commands({"failing-bin", "bin"});

    EXPECT_EQ(collect_vpn_routes(), Texts{});
    EXPECT_EQ(calls(), Texts{"netstat -rn"});
}

TEST_F(VpnProbes, MissingCommandsGiveEmptyLists) {
    use_commands({});

    EXPECT_EQ(list_tun_interfaces(), Texts{});
    EXPECT_EQ(collect_vpn_routes(), Texts{});
}

TEST_F(VpnProbes, AFailingInterfaceListGivesNoTunnelsAndNoRoutes) {
    fs::create_directories(temp_.path() / "netstat-only");
    fs::create_symlink(fixtures() / "bin/netstat", temp_.path() / "netstat-only/netstat");
    use_commands({"failing-bin"}, {temp_.path() / "netstat-only"});

    EXPECT_EQ(list_tun_interfaces(), Texts{});
    EXPECT_EQ(collect_vpn_routes(), Texts{});
}

// Linux cuts the short process name to 15 characters, so Cisco AnyConnec or Cisco Secure Cl alone
// does not match. The full name then has to come from the executable path or from argv[0]. The
// agent's own name is short enough to match directly.
TEST_F(VpnProbes, SpotsTheAgentAmongFakeProcesses) {
    struct RunningCase {
        const char* name;
        std::vector<FakeProcess> processes;
        bool running;
    };
    const RunningCase cases[] = {
        {"agent by its short name",
         {{310, "vpnagentd", {"/opt/cisco/secureclient/bin/vpnagentd"}, ""}},
         true},
        {"name that goes on", {{311, "vpnagentd2", {"vpnagentd2"}, "/usr/bin/vpnagentd2"}}, false},
        {"app name cut short in comm, whole in exe",
         {{312,
           "Cisco AnyConnec",
           {},
           "/Applications/Cisco/Cisco AnyConnect Secure Mobility Client.app/Contents/MacOS/Cisco "
           "AnyConnect Secure Mobility Client"}},
         true},
        {"secure client by argv[0]",
         {{313, "Cisco Secure Cl", {"/Applications/Cisco Secure Client"}, ""}},
         true},
        {"unrelated processes", {{1, "launchd", {"/sbin/launchd"}, "/sbin/launchd"}}, false},
        {"no processes", {}, false},
    };
    for (const RunningCase& c : cases) {
        // Clears the processes of the previous row; an agent left over would still be found and
        // spoil a row that expects false.
        fs::remove_all(proc());
        fs::create_directories(proc());
        for (const FakeProcess& process : c.processes)
            testing::add_fake_process(proc(), process);
        EXPECT_EQ(is_anyconnect_running(proc()), c.running) << c.name;
    }
    // A proc directory that does not exist means not running, not an error.
    EXPECT_FALSE(is_anyconnect_running(temp_.path() / "no-proc"));
}

/// A copy of sleep at `dir`/`name`, to be started under that file name.
fs::path sleep_named(const fs::path& dir, const std::string& name) {
    const fs::path program = dir / name;
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

// The file name is longer than the 15 characters of a short process name, so a match on that alone
// would miss it. The 300 seconds only keep the process alive during the check.
TEST_F(VpnProbes, FindsARealProcessByItsFullLongName) {
    // The program is exec'd before the constructor returns, so it is visible right away.
    const testing::ChildProcess agent(
        {sleep_named(temp_.path(), "Cisco AnyConnect Secure Mobility Agent").string(), "300"});

    EXPECT_TRUE(is_anyconnect_running());
}

TEST_F(VpnProbes, CollectsTheWholeSectionInProbeOrder) {
    // The blank first agent sends the version probe on to the second, which is why both agents
    // appear in the call log below.
    install("/opt/cisco/anyconnect/bin/vpnagentd", "vpnagentd-blank");
    install("/opt/cisco/secureclient/bin/vpnagentd", "vpnagentd-version");
    testing::add_fake_process(
        proc(),
        {640, "vpnagentd", {"/opt/cisco/secureclient/bin/vpnagentd", "-execv_instance"}, ""});
    use_commands({"bin"});

    const VpnInfo info = block_on_section(collect_vpn_async(roots()));

    EXPECT_TRUE(info.anyconnect_installed);
    EXPECT_TRUE(info.anyconnect_running);
    EXPECT_EQ(info.anyconnect_version, "5.1.2.42");
    EXPECT_EQ(info.tun_interfaces, FIXTURE_TUNNELS);
    EXPECT_EQ(info.vpn_routes, FIXTURE_ROUTES);
    // PATH holds only the fixture bin directory, so no agent path found through it follows the two
    // installation directories.
    EXPECT_EQ(info.anyconnect_paths_found,
              (Texts{"/opt/cisco/anyconnect", "/opt/cisco/secureclient"}));
    // The order is part of the check: versions first, then the interface list, then the routes
    // with their own interface query. Running probes side by side or reordering them would fail
    // here.
    EXPECT_EQ(calls(), (Texts{(tree() / "opt/cisco/anyconnect/bin/vpnagentd --version").string(),
                              (tree() / "opt/cisco/secureclient/bin/vpnagentd --version").string(),
                              "ifconfig -l", "netstat -rn", "ifconfig -l"}));
}

// Only the commands are fixtures; installation paths and processes are those of the real machine.
// anyconnect_running is left unchecked, as it depends on what happens to run there.
TEST_F(VpnProbes, CollectsThisMachineWithTheFixtureCommands) {
    use_commands({"bin"});

    const VpnInfo info = collect_vpn();

    EXPECT_FALSE(info.anyconnect_installed);  // nothing of Cisco's on the build machines
    EXPECT_EQ(info.anyconnect_paths_found, Texts{});
    EXPECT_EQ(info.anyconnect_version, std::nullopt);
    EXPECT_EQ(info.tun_interfaces, FIXTURE_TUNNELS);
    EXPECT_EQ(info.vpn_routes, FIXTURE_ROUTES);
}

}  // namespace
}  // namespace tolvane::collectors
