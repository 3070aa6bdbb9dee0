/*
 * Checks that replace_executable swaps a finished temporary file into a program's place, carries
 * over the permissions and leaves no extra file on success or failure. The helpers make the new
 * program beside the old one and list the folder afterwards. The last test compares
 * running_executable with what the kernel reports.
 */
#include "host/updater/replace_executable.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "host/updater/update_fixtures.hpp"

namespace tolvane::host::updater {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

/// A temporary file beside `executable` holding `program`.
TemporaryFile program_beside(const fs::path& executable, std::string_view program) {
    // Failures are thrown because gtest's ASSERT macros work only in functions that return void.
    auto file = TemporaryFile::create_beside(executable, "update");
    if (!file)
        throw std::runtime_error(file.error());
    if (auto written = file->write(program); !written)
        throw std::runtime_error(written.error());
    return std::move(*file);
}

std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path().filename());
    return files;
}

TEST(ReplaceExecutable, PutsTheNewProgramInPlaceWithTheOldPermissions) {
    const testing::TempDir dir;
    const auto program = dir.path() / "tolvane-diagnostic";
    write_file(program, "old program");
    fs::permissions(program, fs::perms(0750));
    // Someone still running the old program keeps its bytes.
    const auto old_link = dir.path() / "old";
    // A second name for the old file itself: if the new bytes were written into that file instead
    // of a new one taking its name, this link would show them too.
    fs::create_hard_link(program, old_link);

    ASSERT_TRUE(replace_executable(program, program_beside(program, "new program")));

    EXPECT_EQ(read_file(program), "new program");
    EXPECT_EQ(read_file(old_link), "old program");
    EXPECT_EQ(fs::status(program).permissions(), fs::perms(0750));
    // The program and the hard link: the temporary file's own name is gone.
    EXPECT_EQ(files_in(dir.path()).size(), 2u);
}

TEST(ReplaceExecutable, MakesANonExecutableFileExecutableForItsOwner) {
    const testing::TempDir dir;
    const auto program = dir.path() / "program";
    write_file(program, "old");
    fs::permissions(program, fs::perms(0644));
    ASSERT_TRUE(replace_executable(program, program_beside(program, "new")));
    // 0644 with the owner's execute bit 0100 added gives 0744; group and others gain nothing.
    EXPECT_EQ(fs::status(program).permissions(), fs::perms(0744));
}

TEST(ReplaceExecutable, LeavesNothingBehindWhenItCannotReplace) {
    const testing::TempDir dir;
    const auto missing = dir.path() / "missing";
    const auto replaced = replace_executable(missing, program_beside(missing, "new program"));
    ASSERT_FALSE(replaced);
    EXPECT_NE(replaced.error().find(missing.string()), std::string::npos);
    EXPECT_TRUE(files_in(dir.path()).empty());

    // A folder in the program's place cannot be renamed over.
    fs::create_directory(dir.path() / "program");
    EXPECT_FALSE(replace_executable(dir.path() / "program",
                                    program_beside(dir.path() / "program", "new program")));
    // What remains is the folder named "program"; the temporary file made beside it is gone.
    EXPECT_EQ(files_in(dir.path()).size(), 1u);
}

TEST(RunningExecutable, IsThisTestProgram) {
    const auto path = running_executable();
    ASSERT_TRUE(path) << path.error();
    EXPECT_TRUE(path->is_absolute());
    // Compares the files, not the path texts, so a path through a symbolic link would also pass.
    EXPECT_TRUE(fs::equivalent(*path, "/proc/self/exe"));
}

}  // namespace
}  // namespace tolvane::host::updater
