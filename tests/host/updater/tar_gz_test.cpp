#include "host/updater/tar_gz.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "host/updater/update_fixtures.hpp"

namespace tolvane::host::updater {
namespace {

using testing::make_tar_gz;
using testing::read_file;
using testing::write_file;

/// `archive` handed over `piece` bytes at a time.
ArchiveSource source_of(std::string_view archive, std::size_t piece) {
    return [archive,
            piece](std::span<char> buffer) mutable -> std::expected<std::size_t, std::string> {
        const auto next = archive.substr(0, std::min(piece, buffer.size()));
        std::copy(next.begin(), next.end(), buffer.begin());
        archive.remove_prefix(next.size());
        return next.size();
    };
}

/// The program in `archive`, gathered from its pieces.
std::expected<std::string, std::string> extract(std::string_view archive,
                                                std::size_t piece = std::size_t{1} << 16) {
    std::string program;
    const ProgramSink gather = [&](std::string_view bytes) -> std::expected<void, std::string> {
        program += bytes;
        return {};
    };
    if (auto extracted = extract_program(source_of(archive, piece), gather); !extracted)
        return std::unexpected(extracted.error());
    return program;
}

/// `tar` with the header at `header` holding `value` in its field at `offset`, and the header's
/// checksum made right again.
void set_header_field(std::string& tar, std::size_t header, std::size_t offset,
                      std::string_view value) {
    tar.replace(header + offset, value.size(), value);
    std::fill_n(tar.begin() + static_cast<std::ptrdiff_t>(header + 148), 8, ' ');
    unsigned sum = 0;
    for (std::size_t i = 0; i < 512; ++i)
        sum += static_cast<unsigned char>(tar[header + i]);
    const auto checksum = fmt::format("{:06o}", sum);
    tar.replace(header + 148, 7, checksum + std::string(1, '\0'));
}

/// A script of 300 kB that gzip cannot squeeze into a single block.
std::string varied_program() {
    std::string program = "#!/bin/sh\n";
    for (int i = 0; program.size() < 300'000; ++i)
        program += std::to_string(i * 7919 % 10007);
    return program;
}

class TarGzTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(content_ / "bin");
        std::filesystem::create_directories(content_ / LONG_FOLDER);
        write_file(content_ / "program", "new program");
        write_file(content_ / "bin" / "program", "nested program");
        write_file(content_ / LONG_FOLDER / "program", "deep program");
        write_file(content_ / "other", "other file");
        std::filesystem::create_symlink("/bin/sh", content_ / "link");
    }

    std::string archive_of(const std::vector<std::string>& entries,
                           const std::vector<std::string>& options = {}) const {
        make_tar_gz(archive_, content_, entries, options);
        return read_file(archive_);
    }

    /// A folder whose name alone passes the 100 bytes a plain tar header holds for a name.
    static constexpr std::string_view LONG_FOLDER =
        "a-folder-name-long-enough-that-with-its-file-it-takes-more-than-one-hundred-bytes/"
        "and-one-more";

    testing::TempDir dir_;
    std::filesystem::path content_ = dir_.path() / "content";
    std::filesystem::path archive_ = dir_.path() / "update.tar.gz";
};

TEST_F(TarGzTest, GivesTheOneProgram) {
    EXPECT_EQ(extract(archive_of({"program"})), "new program");
    // A folder holding the program, as a bundle would.
    EXPECT_EQ(extract(archive_of({"bin"})), "nested program");
}

TEST_F(TarGzTest, GivesTheProgramFromArchivesOfEveryStandardTar) {
    const auto deep = std::string(LONG_FOLDER) + "/program";
    ASSERT_GT(deep.size(), 100u);
    const struct {
        const char* name;
        std::function<std::string()> archive;
        std::string program;
    } cases[] = {
        {"ustar", [&] { return archive_of({"program"}, {"--format=ustar"}); }, "new program"},
        {"GNU, a name over 100 bytes", [&] { return archive_of({deep}, {"--format=gnu"}); },
         "deep program"},
        {"pax", [&] { return archive_of({"program"}, {"--format=posix"}); }, "new program"},
        {"pax, a name over 100 bytes", [&] { return archive_of({deep}, {"--format=posix"}); },
         "deep program"},
        {"two gzip members, the first ending inside the program",
         [&] {
             write_file(content_ / "program", varied_program());
             testing::make_two_member_tar_gz(archive_, content_, {"program"});
             return read_file(archive_);
         },
         varied_program()},
    };
    for (const auto& c : cases) {
        const auto program = extract(c.archive());
        EXPECT_EQ(program ? *program : "refused: " + program.error(), c.program) << c.name;
    }
}

TEST_F(TarGzTest, ReadsTheArchiveInWhateverPiecesItComes) {
    const auto program = varied_program();
    write_file(content_ / "program", program);
    const auto archive = archive_of({"program"});
    for (const std::size_t piece : {std::size_t{1}, std::size_t{511}, archive.size()})
        EXPECT_TRUE(extract(archive, piece) == program) << piece;
    // Why a cut archive is refused does not depend on its pieces either.
    const auto cut = std::string_view(archive).substr(0, archive.size() / 2);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{511}, cut.size()}) {
        const auto refused = extract(cut, piece);
        EXPECT_THAT(refused ? "accepted" : refused.error(),
                    ::testing::StartsWith("the archive is cut short"))
            << piece;
    }
}

TEST_F(TarGzTest, StopsAtTheFirstErrorOfTheSink) {
    const ProgramSink full = [](std::string_view) -> std::expected<void, std::string> {
        return std::unexpected("the disk is full");
    };
    const auto extracted = extract_program(source_of(archive_of({"program"}), 1 << 16), full);
    ASSERT_FALSE(extracted);
    EXPECT_EQ(extracted.error(), "the disk is full");

    const ArchiveSource broken = [](std::span<char>) -> std::expected<std::size_t, std::string> {
        return std::unexpected("cannot read the archive");
    };
    const auto unread = extract_program(broken, full);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error(), "cannot read the archive");
}

TEST_F(TarGzTest, RefusesArchivesThatAreNotOneSafeProgram) {
    const struct {
        const char* name;
        std::function<std::string()> archive;
        std::string error;
    } cases[] = {
        {"two files",
         [&] {
             return archive_of({"program", "other"});
         },
         "more than one file"},
        {"a symbolic link", [&] { return archive_of({"link"}); }, "is a link"},
        {"an absolute name", [&] { return archive_of({(content_ / "program").string()}); },
         "leaves its folder"},
        {"a .. component", [&] { return archive_of({"bin/../program"}); }, "leaves its folder"},
        {"a pax header naming the entry ../evil",
         [&] { return archive_of({"program"}, {"--format=posix", "--pax-option=path:=../evil"}); },
         "the archive entry ../evil leaves its folder"},
        {"a .. component in a GNU long name",
         [&] {
             return archive_of({std::string(LONG_FOLDER) + "/../and-one-more/program"},
                               {"--format=gnu"});
         },
         "leaves its folder"},
        {"a hard link",
         [&] {
             std::filesystem::create_hard_link(content_ / "program", content_ / "hard");
             return archive_of({"program", "hard"}, {"--format=posix"});
         },
         "the archive entry hard is a link"},
        {"a FIFO",
         [&] {
             testing::run_tool("mkfifo", {(content_ / "fifo").string()});
             return archive_of({"fifo"});
         },
         "the archive entry fifo is not a regular file or a folder"},
        {"a sparse file",
         [&] {
             write_file(content_ / "program", "#!/bin/sh\n");
             std::filesystem::resize_file(content_ / "program", 1 << 20);
             return archive_of({"program"}, {"--format=gnu", "--sparse"});
         },
         "the archive entry program is a sparse file"},
        {"a folder entry declaring more than the bound",
         [&] {
             // GNU tar lists a folder's names in the folder's own entry when it keeps a snapshot.
             const auto tar = dir_.path() / "update.tar";
             testing::run_tool("tar", {"-cf", tar.string(), "--format=gnu", "--listed-incremental",
                                       (dir_.path() / "snapshot").string(), "-C",
                                       content_.string(), "bin"});
             auto bytes = read_file(tar);
             EXPECT_EQ(bytes[156], 'D');
             set_header_field(bytes, 0, 124, "77777777777");
             write_file(tar, bytes);
             testing::run_tool("gzip", {"-nf", tar.string()});
             return read_file(archive_);
         },
         "the archive unpacks to more than 1073741824 bytes"},
        {"a tar without gzip",
         [&] {
             testing::run_tool("tar", {"-cf", archive_.string(), "-C", content_.string(),
                                       "program"});
             return read_file(archive_);
         },
         "the archive is not gzip-compressed"},
        {"gzip twice",
         [&] {
             archive_of({"program"});
             const auto again = dir_.path() / "update.tar.gz.gz";
             testing::run_tool("sh", {"-c", "gzip -nc \"$1\" >\"$2\"", "sh", archive_.string(),
                                      again.string()});
             return read_file(again);
         },
         "the archive is not gzip-compressed"},
        {"no file",
         [&] {
             std::filesystem::create_directory(content_ / "empty");
             return archive_of({"empty"});
         },
         "holds no program"},
        {"not gzip", [] { return std::string("plain text"); }, "gzip"},
        {"cut short",
         [&] {
             auto bytes = archive_of({"program"});
             return bytes.substr(0, bytes.size() / 2);
         },
         "the archive is cut short"},
        {"cut short inside a large program",
         [&] {
             write_file(content_ / "program", varied_program());
             auto bytes = archive_of({"program"});
             return bytes.substr(0, bytes.size() / 2);
         },
         "the archive is cut short"},
    };
    for (const auto& c : cases) {
        const auto program = extract(c.archive());
        if (program) {
            ADD_FAILURE() << c.name << ": accepted";
            continue;
        }
        EXPECT_NE(program.error().find(c.error), std::string::npos)
            << c.name << ": " << program.error();
    }
}

TEST_F(TarGzTest, RefusesWhatUnpacksBeyondTheLimit) {
    constexpr std::size_t PROGRAM = 100'000;
    constexpr std::size_t HEADER = 512;
    write_file(content_ / "program", std::string(PROGRAM, 'p'));
    // One ustar header, then the program: the stream the reader unpacks up to the program's end.
    const auto archive = archive_of({"program"}, {"--format=ustar"});
    const struct {
        const char* name;
        std::uint64_t limit;
        bool accepted;
        bool handed_some;
    } cases[] = {
        {"the stream up to the program's end", HEADER + PROGRAM, true, true},
        {"a byte less: found while unpacking", HEADER + PROGRAM - 1, false, true},
        {"less than the program's size: refused at its header", PROGRAM - 1, false, false},
    };
    for (const auto& c : cases) {
        std::size_t handed = 0;
        const ProgramSink count = [&](std::string_view piece) -> std::expected<void, std::string> {
            handed += piece.size();
            return {};
        };
        const auto extracted = extract_program(source_of(archive, 1 << 16), count, c.limit);
        if (c.accepted) {
            EXPECT_TRUE(extracted) << c.name << ": " << extracted.error();
        } else if (extracted) {
            ADD_FAILURE() << c.name << ": accepted";
        } else {
            EXPECT_EQ(extracted.error(),
                      "the archive unpacks to more than " + std::to_string(c.limit) + " bytes")
                << c.name;
        }
        EXPECT_EQ(handed > 0, c.handed_some) << c.name << ": " << handed;
    }
}

TEST_F(TarGzTest, RefusesADamagedHeader) {
    std::filesystem::create_directory(content_ / "empty");
    const struct {
        const char* name;
        std::size_t header;  // which of the two
        std::string error;
    } cases[] = {
        {"the first, which is all that says it is a tar", 0,
         "the archive cannot be read (Unrecognized archive format)"},
        {"the second", 1, "the archive has a damaged header"},
    };
    for (const auto& c : cases) {
        const auto tar = dir_.path() / "update.tar";
        testing::run_tool("tar", {"-cf", tar.string(), "-C", content_.string(), "empty", "program"});
        auto bytes = read_file(tar);
        bytes[512 * c.header] = 'q';  // the name changes, the stored checksum does not
        write_file(tar, bytes);
        testing::run_tool("gzip", {"-nf", tar.string()});
        const auto program = extract(read_file(dir_.path() / "update.tar.gz"));
        ASSERT_FALSE(program) << c.name;
        EXPECT_EQ(program.error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace tolvane::host::updater
