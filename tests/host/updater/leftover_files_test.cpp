/*
 * Runs remove_leftovers on real folders and checks which files beside the program it deletes, what
 * it logs and what it does when a file cannot be deleted. The fixture writes a program into a
 * temporary folder; a test adds files around it, captures the log, calls remove_leftovers and
 * compares the names left. TemporaryFile supplies the file in use: its name has the form the
 * cleanup looks for, and it holds a lock on the file while it lives. The last test checks that
 * name and lock directly.
 */
#include "host/updater/leftover_files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/updater/temporary_file.hpp"
#include "host/updater/update_fixtures.hpp"
#include "support/log_capture.hpp"

namespace tolvane::host::updater {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;
using testing::write_file;

const std::vector<std::string_view> PURPOSES{"download", "update"};

class LeftoverFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { write_file(program_, "program"); }

    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    testing::TempDir dir_;
    fs::path program_ = dir_.path() / "tolvane-diagnostic";
};

TEST_F(LeftoverFilesTest, RemovesTheUnheldFilesOfEarlierRunsAndSaysWhich) {
    // The sizes add up to the totals in the single log line: 1000 + 24 = 1024 bytes in 2 files.
    // Nothing holds a lock on either file, so both count as left over.
    write_file(dir_.path() / ".tolvane-diagnostic.download-a1B2c3", std::string(1000, 'x'));
    write_file(dir_.path() / ".tolvane-diagnostic.update-ZZZZZZ", std::string(24, 'x'));
    testing::LogCapture logs;
    remove_leftovers(program_, PURPOSES);
    EXPECT_THAT(names(), ElementsAre("tolvane-diagnostic"));
    ASSERT_EQ(logs.messages().size(), 1u);
    EXPECT_THAT(logs.messages()[0],
                HasSubstr(fmt::format("removed 2 leftover update file(s) of 1024 bytes from {}: ",
                                      dir_.path().string())));
    EXPECT_THAT(logs.messages()[0], HasSubstr(".tolvane-diagnostic.download-a1B2c3"));
    EXPECT_THAT(logs.messages()[0], HasSubstr(".tolvane-diagnostic.update-ZZZZZZ"));

    // Nothing left: nothing to say.
    testing::LogCapture quiet;
    remove_leftovers(program_, PURPOSES);
    EXPECT_TRUE(quiet.messages().empty());
}

TEST_F(LeftoverFilesTest, LeavesFilesInUseAndEverythingElseAlone) {
    // A download under way: its file stays, with everything written so far.
    auto in_use = TemporaryFile::create_beside(program_, "download");
    ASSERT_TRUE(in_use) << in_use.error();
    ASSERT_TRUE(in_use->write("so far"));

    const testing::TempDir elsewhere;
    write_file(elsewhere.path() / "precious", "precious");
    // Near misses of the accepted name: a dot, the program's name, a dot, a purpose, a hyphen and
    // exactly six letters or digits. A match that is too loose shows up below as a missing file.
    const std::vector<std::string> others{
        ".tolvane-diagnostic.download-ABCDE",    // too short
        ".tolvane-diagnostic.download-ABCDEFG",  // too long
        ".tolvane-diagnostic.download-ABC_EF",   // not a letter or digit
        ".tolvane-diagnostic.other-ABCDEF",      // another purpose
        "tolvane-diagnostic.download-ABCDEF",    // not hidden
        ".another-program.download-ABCDEF",      // another program's
        ".tolvane-diagnostic.download-ABCDEF~",
    };
    for (const auto& name : others)
        write_file(dir_.path() / name, "not ours");
    // From here on the names are well formed (LINKED, FOLDER and FIFO00 have six characters), so
    // the kind of file has to save them: a link, a folder and a FIFO are not regular files.
    fs::create_symlink(elsewhere.path() / "precious",
                       dir_.path() / ".tolvane-diagnostic.download-LINKED");
    fs::create_directory(dir_.path() / ".tolvane-diagnostic.update-FOLDER");
    write_file(dir_.path() / ".tolvane-diagnostic.update-FOLDER" / "inside", "inside");
    ASSERT_EQ(mkfifo((dir_.path() / ".tolvane-diagnostic.download-FIFO00").c_str(), 0600), 0);
    // Taken after the last entry is made, so it also covers the program and the file in use.
    auto expected = names();

    testing::LogCapture logs;
    remove_leftovers(program_, PURPOSES);

    EXPECT_THAT(names(), UnorderedElementsAreArray(expected));
    EXPECT_TRUE(logs.messages().empty()) << ::testing::PrintToString(logs.messages());
    EXPECT_EQ(testing::read_file(in_use->path()), "so far");
    EXPECT_EQ(testing::read_file(elsewhere.path() / "precious"), "precious");
}

TEST_F(LeftoverFilesTest, LogsAndSkipsAFileItCannotRemove) {
    const auto stuck = dir_.path() / ".tolvane-diagnostic.download-STUCK1";
    const auto stale = dir_.path() / ".tolvane-diagnostic.download-STALE1";
    write_file(stuck, "stuck");
    write_file(stale, "stale");
    // Root may unlink anything in a writable folder, but not an immutable file.
    const bool root = geteuid() == 0;
    // Unlinking needs write permission on the folder, not on the file, so mode 0555 on the folder
    // stops an ordinary user. Where the chosen way fails, as on a file system without the
    // immutable flag, the test is skipped.
    if (root ? std::system(("chattr +i " + stuck.string() + " 2>/dev/null").c_str()) != 0
             : chmod(dir_.path().c_str(), 0555) != 0)
        GTEST_SKIP() << "cannot make a file that cannot be removed here";

    testing::LogCapture logs;
    remove_leftovers(program_, PURPOSES);
    const auto after = names();

    // Undone before the checks, so that the folder can be emptied again whatever they find.
    if (root)
        std::system(("chattr -i " + stuck.string()).c_str());
    else
        chmod(dir_.path().c_str(), 0700);
    // Looks for one message among several: without root the whole folder is read-only, so STALE1
    // fails too and cannot be expected to go.
    EXPECT_THAT(logs.messages(),
                ::testing::Contains(fmt::format(
                    "cannot remove the leftover update file {} (unlink: {})", stuck.string(),
                    root ? "Operation not permitted" : "Permission denied")));
    if (root) {
        // The others are still removed.
        EXPECT_THAT(after, ::testing::UnorderedElementsAre("tolvane-diagnostic",
                                                           stuck.filename().string()));
        EXPECT_THAT(logs.messages().back(), HasSubstr("removed 1 leftover update file(s)"));
    }
}

TEST(TemporaryFile, IsLockedForItsWholeLife) {
    const testing::TempDir dir;
    const auto beside = dir.path() / "program";
    std::string path;
    {
        auto file = TemporaryFile::create_beside(beside, "download");
        ASSERT_TRUE(file) << file.error();
        path = file->path().string();
        EXPECT_TRUE(
            TemporaryFile::is_name_for(beside, "download", file->path().filename().string()));
        const int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        // A flock lock belongs to the open file description, so a second open of the same path
        // conflicts even within one process. LOCK_NB makes the call fail at once instead of
        // waiting for a lock this thread itself keeps.
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
        close(other);
    }
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace tolvane::host::updater
