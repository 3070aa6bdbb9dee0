/*
 * Checks the readers that load a file whole, from its head, from its tail or line by line, all
 * under a size limit. The fixture writes the content to one file in a temporary directory, and the
 * tests compare the bytes returned and whether they are reported as the whole file. Small blocks
 * and limits are chosen so that reads split the text at known places. Kernel files, a FIFO and a
 * directory stand for paths whose size or type gives no help.
 */
#include "platform/file_text.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/wait.hpp"

namespace tolvane::platform {
namespace {

using namespace std::string_literals;
using testing::write_file;

class FileText : public ::testing::Test {
  protected:
    // Each call overwrites the same file, so a path from an earlier call then shows the new
    // content.
    std::filesystem::path file(const std::string& content) {
        const auto path = dir_.path() / "file";
        write_file(path, content);
        return path;
    }
    testing::TempDir dir_;
};

TEST_F(FileText, AWholeFileUpToTheLimitAndNothingPastIt) {
    EXPECT_EQ(read_file_text(file("0123456789"), 10), "0123456789");
    EXPECT_EQ(read_file_text(file("0123456789"), 9), std::nullopt);
    EXPECT_EQ(read_file_text(file(""), 0), "");
}

TEST_F(FileText, APathHoldingANulReadsNothingRatherThanTheFileBeforeIt) {
    file("text");
    // The length of 10 keeps the NUL and what follows it in the string. The system would stop at
    // the NUL and open the existing file, giving "text".
    EXPECT_EQ(read_file_text(dir_.path().string() + std::string("/file\0.ppd", 10)), std::nullopt);
}

TEST_F(FileText, ASmallFileCostsRoomForItselfNotForABlock) {
    // Every process's name is read this way, so room for a block per read adds up.
    for (const std::filesystem::path& path : {file("0123456789"), {"/proc/self/comm"}}) {
        const auto text = read_file_text(path);
        ASSERT_TRUE(text.has_value()) << path;
        // Capacity counts the room allocated, so a large buffer that was merely resized down would
        // fail here.
        EXPECT_LE(text->capacity(), 4096u) << path;
    }
}

TEST_F(FileText, AKernelFileThatGivesNoSizeIsReadToItsEndPastTheFirstReads) {
    const std::string argument(20000, 'x');
    // The shell waits in read for a line that is never sent, so it is still running while its
    // command line is read.
    const testing::ChildProcess shell({"/bin/sh", "-c", "read line", "sh", argument}, {},
                                      {.input = true});
    const std::filesystem::path command_line = "/proc/" + std::to_string(shell.pid()) + "/cmdline";
    // A reader that trusted the reported size would stop at once with an empty text.
    ASSERT_EQ(std::filesystem::file_size(command_line), 0u);
    // Until the shell has started, the command line is the test's own.
    ASSERT_TRUE(testing::eventually(
        [&] { return read_file_text(command_line).value_or("").starts_with("/bin/sh"); }));
    // The length is needed because the literal holds NULs: 8 + 3 + 10 + 3 = 24 bytes for the first
    // four arguments with their ends.
    EXPECT_EQ(read_file_text(command_line),
              std::string("/bin/sh\0-c\0read line\0sh\0", 24) + argument + '\0');
}

TEST_F(FileText, TheHeadStopsOnceEnoughIsHeld) {
    const auto path = file("aaaa\nbbbb\ncccc\n");
    // After three blocks "aaaa\nbbbb" is held, which has no "b\n" yet. The fourth adds "\ncc" and
    // ends the reading at 12 of 15 bytes.
    const auto head = read_file_head(path, {.limit = 100, .block = 3},
                                     [](std::string_view held) { return held.contains("b\n"); });
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->bytes, "aaaa\nbbbb\ncc");  // the block that brought the line end
    EXPECT_FALSE(head->whole);
}

TEST_F(FileText, TheHeadStopsAtTheLimitAndKnowsWhetherTheFileEndsThere) {
    const auto path = file("0123456789");
    for (const std::size_t limit : {9u, 10u}) {
        // Neither limit is a multiple of the block, so the last read is cut to 1 or 2 bytes. At 9
        // one byte of the file remains, at 10 none does.
        const auto head = read_file_head(path, {.limit = limit, .block = 4});
        ASSERT_TRUE(head.has_value());
        EXPECT_EQ(head->bytes, std::string("0123456789").substr(0, limit));
        EXPECT_EQ(head->whole, limit == 10) << limit;
    }
}

TEST_F(FileText, TheTailOfAFileWithinTheLimitIsTheWholeFileWhateverIsEnough) {
    // The text is exactly 13 bytes long. The predicate is true from the start, yet it must not end
    // the reading after the first 2 bytes.
    const auto tail = read_file_tail(file("first\nsecond\n"), {.limit = 13, .block = 2},
                                     [](std::string_view) { return true; });
    ASSERT_TRUE(tail.has_value());
    EXPECT_EQ(tail->bytes, "first\nsecond\n");
    EXPECT_TRUE(tail->whole);
}

TEST_F(FileText, TheTailOfALargerFileIsReadBackwardsUntilEnoughOrTheLimit) {
    const auto path = file("first\nsecond\nthird\n");
    // The text has 19 bytes, one over the limit. The last block is "ird\n"; the one before it,
    // "d\nth", completes the "d\nt" that is looked for.
    const auto enough = read_file_tail(path, {.limit = 18, .block = 4},
                                       [](std::string_view held) { return held.contains("d\nt"); });
    ASSERT_TRUE(enough.has_value());
    EXPECT_EQ(enough->bytes, "d\nthird\n");
    EXPECT_FALSE(enough->whole);

    // With nothing ever enough, four blocks and a rest of 2 bytes make 18, so just the leading "f"
    // is left out.
    const auto limited =
        read_file_tail(path, {.limit = 18, .block = 4}, [](std::string_view) { return false; });
    ASSERT_TRUE(limited.has_value());
    EXPECT_EQ(limited->bytes, "irst\nsecond\nthird\n");
    EXPECT_FALSE(limited->whole);
}

/// The lines read_file_lines hands over; none when it fails.
std::optional<std::vector<std::string>> lines_of(const std::filesystem::path& path,
                                                 std::size_t line_limit) {
    std::vector<std::string> lines;
    // Lines are copied because the view may not outlive the callback. Those handed over before a
    // failure are dropped.
    if (!read_file_lines(path, line_limit,
                         [&](std::string_view line) { lines.emplace_back(line); }))
        return std::nullopt;
    return lines;
}

TEST_F(FileText, LinesUpToTheLimitAreHandedOverWhereverTheReadsSplitThem) {
    using Lines = std::vector<std::string>;
    // A line of the limit and its '\n' fill the room exactly; each read then starts mid-line.
    EXPECT_EQ(lines_of(file("abcd\nef\n\ngh\nij"), 4), (Lines{"abcd", "ef", "", "gh", "ij"}));
    // Only '\n' ends a line, so the NUL and '\r' stay and count towards the limit of 4. The second
    // '\n' ends one empty line and does not start another.
    EXPECT_EQ(lines_of(file("a\0b\r\n\n"s), 4), (Lines{"a\0b\r"s, ""}));
    EXPECT_EQ(lines_of(file(""), 4), Lines{});
    // Longer lines are passed over whole, also one the file's end cuts, and one at a read's end.
    EXPECT_EQ(lines_of(file("abcde\nfg\nhijklmnopq\nr\nstuvw"), 4), (Lines{"fg", "r"}));
    EXPECT_EQ(lines_of(file("abcd\nefghi\n"), 4), (Lines{"abcd"}));
}

TEST_F(FileText, LinesOfAFileThatCannotBeReadToItsEndAreNone) {
    const auto fifo = dir_.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(lines_of(fifo, 100), std::nullopt);  // not waited on for a writer
    // Linux lets a directory be opened for reading but fails the read itself, so a successful open
    // is not enough.
    EXPECT_EQ(lines_of(dir_.path(), 100), std::nullopt);
    EXPECT_EQ(lines_of(dir_.path() / "missing", 100), std::nullopt);
}

}  // namespace
}  // namespace tolvane::platform
