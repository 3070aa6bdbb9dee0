/*
 * Checks the lookup of a program by name along a colon-separated list of folders. The tests build
 * small folder trees in a temporary directory and compare the returned path, or its absence. Most
 * pass the list directly; the last one lets find_program take it from PATH.
 */
#include "platform/search_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scoped_env.hpp"

namespace tolvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// Creates missing parent folders, then sets the mode after writing, because a newly created file
// gets its mode from the process defaults.
void write_program(const fs::path& path, fs::perms permissions) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, permissions);
}

constexpr fs::perms EXECUTABLE = fs::perms::owner_all | fs::perms::group_read;
constexpr fs::perms NOT_EXECUTABLE = fs::perms::owner_read | fs::perms::owner_write;

class FindProgram : public ::testing::Test {
  protected:
    // Builds the path without creating it, which is how "missing" and "nowhere" stay absent.
    fs::path dir(const std::string& name) const { return temp_.path() / name; }

    TempDir temp_;
};

TEST_F(FindProgram, TakesTheFirstExecutableRegularFileInPathOrder) {
    write_program(dir("plain") / "vpnagentd", NOT_EXECUTABLE);
    fs::create_directories(dir("folder") / "vpnagentd");
    write_program(dir("first") / "vpnagentd", EXECUTABLE);
    write_program(dir("second") / "vpnagentd", EXECUTABLE);
    // Three entries must be passed over before the match: an absent folder, a file without execute
    // permission and a folder bearing the program's name.
    const std::string search_path = dir("missing").string() + ":" + dir("plain").string() + ":" +
                                    dir("folder").string() + ":" + dir("first").string() + ":" +
                                    dir("second").string();

    EXPECT_EQ(find_program("vpnagentd", search_path), dir("first") / "vpnagentd");
}

TEST_F(FindProgram, FollowsSymbolicLinksToPrograms) {
    write_program(dir("real") / "ninjarmm-cli", EXECUTABLE);
    fs::create_directories(dir("links"));
    fs::create_symlink(dir("real") / "ninjarmm-cli", dir("links") / "ninjarmm-cli");
    fs::create_symlink(dir("nowhere"), dir("links") / "dangling");

    // The result is the link's own path, not that of its target.
    EXPECT_EQ(find_program("ninjarmm-cli", dir("links").string()), dir("links") / "ninjarmm-cli");
    EXPECT_EQ(find_program("dangling", dir("links").string()), std::nullopt);
}

TEST_F(FindProgram, FindsNothingForOddNamesOrPaths) {
    write_program(dir("bin") / "tool", EXECUTABLE);
    const std::string bin = dir("bin").string();

    EXPECT_EQ(find_program("other", bin), std::nullopt);
    EXPECT_EQ(find_program("", bin), std::nullopt);
    // The joined path does exist here, so finding nothing shows that a name with a slash is
    // refused.
    EXPECT_EQ(find_program("bin/tool", temp_.path().string()), std::nullopt);
    EXPECT_EQ(find_program("tool", ""), std::nullopt);
    EXPECT_EQ(find_program("tool", "::" + bin + ":"), dir("bin") / "tool");
}

TEST_F(FindProgram, EmptyEntriesDoNotMeanTheWorkingDirectory) {
    write_program(dir("cwd") / "tool", EXECUTABLE);
    const fs::path previous = fs::current_path();
    fs::current_path(dir("cwd"));

    // The working directory belongs to the whole process, so the result is kept and the old
    // directory restored before the check.
    const auto found = find_program("tool", ":");

    fs::current_path(previous);
    EXPECT_EQ(found, std::nullopt);
}

TEST_F(FindProgram, ReadsPathFromTheEnvironment) {
    write_program(dir("bin") / "tool", EXECUTABLE);
    {
        ScopedEnv path("PATH", dir("bin").string());
        EXPECT_EQ(find_program("tool"), dir("bin") / "tool");
    }
    ScopedEnv unset("PATH", std::nullopt);
    EXPECT_EQ(find_program("tool"), std::nullopt);
}

}  // namespace
}  // namespace tolvane::platform
