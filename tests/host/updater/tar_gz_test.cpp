#include "host/updater/tar_gz.hpp"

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

class TarGzTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(content_ / "bin");
        write_file(content_ / "program", "new program");
        write_file(content_ / "bin" / "program", "nested program");
        write_file(content_ / "other", "other file");
        std::filesystem::create_symlink("/bin/sh", content_ / "link");
    }

    std::string archive_of(const std::vector<std::string>& entries) const {
        make_tar_gz(archive_, content_, entries);
        return read_file(archive_);
    }

    testing::TempDir dir_;
    std::filesystem::path content_ = dir_.path() / "content";
    std::filesystem::path archive_ = dir_.path() / "update.tar.gz";
};

TEST_F(TarGzTest, GivesTheOneProgram) {
    EXPECT_EQ(extract(archive_of({"program"})), "new program");
    // A folder holding the program, as a bundle would.
    EXPECT_EQ(extract(archive_of({"bin"})), "nested program");
}

TEST_F(TarGzTest, ReadsTheArchiveInWhateverPiecesItComes) {
    std::string program = "#!/bin/sh\n";
    for (int i = 0; program.size() < 300'000; ++i)
        program += std::to_string(i * 7919 % 10007);
    write_file(content_ / "program", program);
    const auto archive = archive_of({"program"});
    for (const std::size_t piece : {std::size_t{1}, std::size_t{511}, archive.size()})
        EXPECT_TRUE(extract(archive, piece) == program) << piece;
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
         "gzip"},
        {"cut short after the end marker",
         [&] {
             auto bytes = archive_of({"program"});
             return bytes.substr(0, bytes.size() - 8);  // the gzip trailer: the tar is whole
         },
         "gzip"},
    };
    for (const auto& c : cases) {
        const auto program = extract(c.archive());
        ASSERT_FALSE(program) << c.name;
        EXPECT_NE(program.error().find(c.error), std::string::npos)
            << c.name << ": " << program.error();
    }
}

TEST_F(TarGzTest, RefusesADamagedHeader) {
    const auto tar = dir_.path() / "update.tar";
    testing::run_tool("tar", {"-cf", tar.string(), "-C", content_.string(), "program"});
    auto bytes = read_file(tar);
    bytes[0] = 'q';  // the name changes, the stored checksum does not
    write_file(tar, bytes);
    testing::run_tool("gzip", {"-n", tar.string()});
    const auto program = extract(read_file(dir_.path() / "update.tar.gz"));
    ASSERT_FALSE(program);
    EXPECT_EQ(program.error(), "the archive has a damaged header");
}

}  // namespace
}  // namespace tolvane::host::updater
