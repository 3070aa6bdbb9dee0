/*
 * Checks extract_program, which reads a gzip-compressed tar through an ArchiveSource and passes
 * the bytes of its single file to a ProgramSink, or refuses with an ArchiveFault and a message.
 * The archives come either from the tar tool, run over a small folder tree that the fixture lays
 * out for each test, or from headers assembled here field by field. Most go through extract, which
 * gathers the program into a string; tests that need their own sink, source or limit call
 * extract_program directly. The tables of cases run in order, and a case that rewrites a file in
 * the tree leaves it so for the later ones, so moving a case can change what another one archives.
 */
#include "host/updater/tar_gz.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <optional>

#include "host/updater/tar_framing.hpp"
#include "host/updater/update_fixtures.hpp"
#include "support/memory.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::host::updater {
namespace {

using testing::make_tar_gz;
using testing::read_file;
using testing::write_file;

// The unit of the tar format: a header fills one block, and an entry's data is padded to whole
// blocks.
constexpr std::size_t BLOCK = 512;

/// `archive` handed over `piece` bytes at a time; `handed` counts them when given.
ArchiveSource source_of(std::string_view archive, std::size_t piece,
                        std::size_t* handed = nullptr) {
    // The closure keeps a view, not a copy, so the bytes behind `archive` must outlive the source.
    // It is mutable because each call drops what it handed over from the front of that view. Once
    // the view is empty a call returns 0, which is how the end is told; a `piece` of 0 would
    // therefore look like an empty archive.
    return [archive, piece,
            handed](std::span<char> buffer) mutable -> std::expected<std::size_t, std::string> {
        const auto next = archive.substr(0, std::min(piece, buffer.size()));
        std::copy(next.begin(), next.end(), buffer.begin());
        archive.remove_prefix(next.size());
        if (handed != nullptr)
            *handed += next.size();
        return next.size();
    };
}

/// The program in `archive`, gathered from its pieces.
std::expected<std::string, ArchiveError> extract(std::string_view archive,
                                                 std::size_t piece = std::size_t{1} << 16) {
    // On a refusal the part gathered so far is dropped and only the error comes back, so a test
    // that wants to know whether bytes reached the sink has to bring a sink of its own.
    std::string program;
    const ProgramSink gather = [&](std::string_view bytes) -> std::expected<void, std::string> {
        program += bytes;
        return {};
    };
    if (auto extracted = extract_program(source_of(archive, piece), gather); !extracted)
        return std::unexpected(extracted.error());
    return program;
}

/// What became of an archive, for messages: the program, or the refusal and its words.
std::string outcome(const std::expected<std::string, ArchiveError>& program) {
    // The fault is printed as its number in the enum, and the locale test compares this text
    // whole, so a change to the wording here must be made there too.
    if (program)
        return "accepted: " + *program;
    return fmt::format("refused ({}): {}", static_cast<int>(program.error().fault),
                       program.error().message);
}

/// `bytes` compressed as one gzip member.
std::string gzip(std::string_view bytes) {
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    // That default header has no name or comment field. The cast of the size to uInt limits the
    // input to what 32 bits hold.
    z_stream stream{};
    EXPECT_EQ(
        deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
        Z_OK);
    // deflateBound gives the largest size the output can take, so one deflate call with Z_FINISH
    // reaches Z_STREAM_END without a loop to enlarge the buffer. The string is cut to the bytes
    // really written afterwards.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

/// `tar` with the header at `header` holding `value` in its field at `offset`, and the header's
/// checksum made right again.
void set_header_field(std::string& tar, std::size_t header, std::size_t offset,
                      std::string_view value) {
    // Overwrites exactly as many bytes as `value` has and keeps the length of `tar`. A value one
    // byte shorter than its field leaves the field's last byte as it was, which in a header from
    // tar_header is the closing NUL.
    tar.replace(header + offset, value.size(), value);
    // The checksum is defined over the header with its own eight bytes taken as blanks, so they
    // must be blanked before summing. The bytes are summed as unsigned: a plain char may be
    // signed, and bytes above 127 would then lower the sum.
    std::fill_n(tar.begin() + static_cast<std::ptrdiff_t>(header + 148), 8, ' ');
    unsigned sum = 0;
    for (std::size_t i = 0; i < BLOCK; ++i)
        sum += static_cast<unsigned char>(tar[header + i]);
    // Six octal digits always suffice: 512 bytes of 255 sum to 130560, which is 377000 in octal.
    // Digits and NUL take seven bytes, and the eighth keeps the blank written above, which is the
    // customary form of this field.
    const auto checksum = fmt::format("{:06o}", sum);
    tar.replace(header + 148, 7, checksum + std::string(1, '\0'));
}

// Written as two literals because "\000" in one would be read as a single octal escape, giving one
// NUL and no zeros. The length is passed explicitly since a string_view made from a bare pointer
// ends at the first NUL. The eight bytes cover the magic and the version after it.
constexpr std::string_view POSIX_MAGIC(
    "ustar\0"
    "00",
    8);
// GNU tar fills the same eight bytes with "ustar", two blanks and a NUL.
constexpr std::string_view GNU_MAGIC("ustar  \0", 8);

/// A header as GNU tar writes one: mode 0755, owner and group 0, time 0.
std::string tar_header(std::string_view name, std::uint64_t size, char type = '0',
                       std::string_view magic = POSIX_MAGIC) {
    // Starts as one block of NULs, so fields not set below stay empty. Each replacement has to be
    // as long as its field, or everything after it shifts: seven octal digits and a NUL for 8
    // bytes, eleven and a NUL for 12. Eleven digits hold sizes up to 8 GiB less one byte. `name`
    // must fit the first 100 bytes, since nothing here splits a longer one.
    std::string header(BLOCK, '\0');
    header.replace(0, name.size(), name);
    header.replace(100, 8, fmt::format("{:07o}", 0755) + '\0');
    header.replace(108, 8, fmt::format("{:07o}", 0) + '\0');
    header.replace(116, 8, fmt::format("{:07o}", 0) + '\0');
    header.replace(124, 12, fmt::format("{:011o}", size) + '\0');
    header.replace(136, 12, fmt::format("{:011o}", 0) + '\0');
    header[156] = type;
    header.replace(257, 8, magic);
    // Writes the name a second time only for the side effect: the checksum is computed now that
    // every other field is in place.
    set_header_field(header, 0, 0, name);
    return header;
}

/// `data` padded with zeros to a whole number of blocks.
std::string padded(std::string data) {
    // Rounds up in integer arithmetic: 19 bytes give (19 + 511) / 512 * 512 = 512, while 0 and 512
    // stay as they are. Empty data therefore adds no block.
    data.resize((data.size() + BLOCK - 1) / BLOCK * BLOCK, '\0');
    return data;
}

/// A pax record, its length counting itself.
std::string pax_record(std::string_view key, std::string_view value) {
    // Everything after the length: the blank, key, equals sign, value and newline.
    const auto rest = fmt::format(" {}={}\n", key, value);
    // The length includes its own digits, so it is raised until it agrees with itself. For
    // path=program the rest is 14 bytes: the first try is 15, whose two digits make 16, and 16 has
    // two digits as well, giving "16 path=program\n".
    auto length = rest.size() + 1;
    while (std::to_string(length).size() + rest.size() != length)
        length = std::to_string(length).size() + rest.size();
    return std::to_string(length) + rest;
}

/// An entry with its data: header, then the data padded.
std::string tar_entry(std::string_view name, std::string data, char type = '0',
                      std::string_view magic = POSIX_MAGIC) {
    // The header is made first because it needs the size of `data`, which is moved away in the
    // next statement. The size declared is the unpadded one.
    const auto header = tar_header(name, data.size(), type, magic);
    return header + padded(std::move(data));
}

// Two blocks of zeros mark the end of a tar. Helpers leave them to the caller, so that a case can
// omit them or put more entries before them.
const std::string END_OF_ARCHIVE(2 * BLOCK, '\0');

/// A script of 300 kB that gzip cannot squeeze into a single block.
std::string varied_program() {
    std::string program = "#!/bin/sh\n";
    // Multiplying by 7919 modulo 10007 makes successive numbers jump about, so gzip finds few long
    // repeats. The text depends on nothing outside, so calling this twice gives equal programs,
    // which the two-member case relies on. The loop ends at most three bytes past 300,000.
    for (int i = 0; program.size() < 300'000; ++i)
        program += std::to_string(i * 7919 % 10007);
    return program;
}

/// `count` bytes that gzip cannot squeeze.
std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    // A xorshift generator with a fixed seed, so every run makes the same bytes. The state must
    // not be zero, since shifts and xors would keep it zero for good. Each byte is the low eight
    // bits of the state.
    std::uint64_t state = 88172645463325252u;
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state);
    }
    return bytes;
}

// 19 bytes, which is 23 in octal and 13 in hexadecimal; the size fields and sparse maps made by
// hand below rely on that number.
constexpr std::string_view PROGRAM = "#!/bin/sh\necho new\n";

/// A source of `tar_gz` (one gzip member written without a name) whose header is given a name
/// (FNAME) or comment (FCOMMENT) field of `length` bytes, made as it is read.
ArchiveSource with_header_field(std::string tar_gz, unsigned char flag, std::size_t length) {
    // A gzip header without optional fields is 10 bytes long, with the flags in its fourth.
    // Setting a flag announces a field that follows those 10 bytes and ends in a NUL. `tar_gz` is
    // owned by the closure, and the field is never stored, so a field of 256 MiB costs the test
    // itself no memory.
    constexpr std::size_t FIXED_HEADER = 10;
    tar_gz[3] = static_cast<char>(static_cast<unsigned char>(tar_gz[3]) | flag);
    std::size_t at = 0;  // in the stream as a whole
    return [tar_gz = std::move(tar_gz), length,
            at](std::span<char> buffer) mutable -> std::expected<std::size_t, std::string> {
        std::size_t filled = 0;
        // One call may cross several parts of the stream: the fixed header, the filler, the NUL
        // and then the original bytes. `at` decides which part comes next and carries over to the
        // next call.
        while (filled < buffer.size()) {
            if (at < FIXED_HEADER) {
                buffer[filled++] = tar_gz[at++];
            } else if (at < FIXED_HEADER + length) {
                const auto part = std::min(buffer.size() - filled, FIXED_HEADER + length - at);
                std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(filled), part, 'n');
                filled += part;
                at += part;
            } else if (at == FIXED_HEADER + length) {
                buffer[filled++] = '\0';
                ++at;
            } else {
                // Maps the place in the stream back to one in `tar_gz` by taking off the filler
                // and its NUL. With a length of 4 the NUL stands at 14, so the stream's byte 15 is
                // byte 15 - 4 - 1 = 10 of the original, the first after its fixed header.
                const auto rest =
                    std::string_view(tar_gz).substr(std::min(tar_gz.size(), at - length - 1));
                const auto part = std::min(buffer.size() - filled, rest.size());
                std::copy_n(rest.begin(), part,
                            buffer.begin() + static_cast<std::ptrdiff_t>(filled));
                filled += part;
                at += part;
                // What remains either filled the buffer or ran out, so there is nothing more for
                // this call. Without leaving here, the loop would spin forever once the original
                // is used up; a following call then returns 0 as the end.
                break;
            }
        }
        return filled;
    };
}

// Gives each test a fresh temporary folder with a `content` tree to archive from, and the path
// where archives are written. GoogleTest makes a new fixture object for each test, so files
// changed in one test do not reach another, though within a test they stay changed.
class TarGzTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(content_ / "bin");
        std::filesystem::create_directories(content_ / LONG_FOLDER);
        write_file(content_ / "program", "new program");
        write_file(content_ / "bin" / "program", "nested program");
        write_file(content_ / LONG_FOLDER / "program", "deep program");
        write_file(content_ / "other", "other file");
        // Archived as a link, not as what it points to, for the case that refuses symbolic links.
        std::filesystem::create_symlink("/bin/sh", content_ / "link");
    }

    std::string archive_of(const std::vector<std::string>& entries,
                           const std::vector<std::string>& options = {}) const {
        // Each call writes to the same path, but the result is read back into memory, so archives
        // taken earlier stay as they were. `entries` are names relative to the content folder, and
        // `options` go to the tar tool.
        make_tar_gz(archive_, content_, entries, options);
        return read_file(archive_);
    }

    /// A tar made by GNU tar with `options`, then `change`d and compressed here.
    std::string changed_tar(const std::vector<std::string>& entries,
                            const std::vector<std::string>& options,
                            const std::function<void(std::string&)>& change) const {
        // The tar is written uncompressed so that `change` can reach its headers at fixed offsets.
        // `change` edits the bytes in place and must mend the checksum itself, as set_header_field
        // does, unless a wrong checksum is the point.
        const auto tar = dir_.path() / "update.tar";
        std::vector<std::string> args{"-cf", tar.string()};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-C", content_.string()});
        args.insert(args.end(), entries.begin(), entries.end());
        testing::run_tool("tar", args);
        auto bytes = read_file(tar);
        change(bytes);
        return gzip(bytes);
    }

    /// A folder whose name alone passes the 100 bytes a plain tar header holds for a name.
    static constexpr std::string_view LONG_FOLDER =
        "a-folder-name-long-enough-that-with-its-file-it-takes-more-than-one-hundred-bytes/"
        "and-one-more";

    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order they are declared.
    testing::TempDir dir_;
    std::filesystem::path content_ = dir_.path() / "content";
    std::filesystem::path archive_ = dir_.path() / "update.tar.gz";
};

// One archive that must be refused, and how. `archive` is a function so that the archive is built
// only when its turn comes, after earlier cases have made their changes to the files.
struct RefusalCase {
    const char* name;
    std::function<std::string()> archive;
    ArchiveFault fault;
    std::string words = {};  // a part of the message, when it matters
};

void expect_refused(const std::vector<RefusalCase>& cases) {
    for (const auto& c : cases) {
        const auto program = extract(c.archive());
        // An accepted archive is reported and skipped, because reading error() of a result that
        // holds a value is undefined. The remaining cases still run.
        if (program) {
            ADD_FAILURE() << c.name << ": accepted";
            continue;
        }
        EXPECT_EQ(program.error().fault, c.fault) << c.name << ": " << outcome(program);
        EXPECT_THAT(program.error().message, ::testing::HasSubstr(c.words)) << c.name;
    }
}

TEST_F(TarGzTest, GivesTheOneProgram) {
    // Comparing the expected with a string holds only if it carries a value equal to that string,
    // so a refusal fails here too.
    EXPECT_EQ(extract(archive_of({"program"})), "new program");
    // A folder holding the program, as a bundle would.
    EXPECT_EQ(extract(archive_of({"bin"})), "nested program");
}

TEST_F(TarGzTest, GivesTheProgramFromArchivesOfEveryStandardTar) {
    // 94 bytes of folder and 8 of "/program" make 102, past the 100 of the name field. Each format
    // has its own way round that: ustar splits the name at a slash into prefix and name, GNU puts
    // a long-name entry before the file and pax a path record.
    const auto deep = std::string(LONG_FOLDER) + "/program";
    ASSERT_GT(deep.size(), 100u);
    const struct {
        const char* name;
        std::function<std::string()> archive;
        std::string program;
    } cases[] = {
        {"ustar", [&] { return archive_of({"program"}, {"--format=ustar"}); }, "new program"},
        {"ustar, a name split into prefix and name",
         [&] { return archive_of({deep}, {"--format=ustar"}); }, "deep program"},
        {"GNU, a name over 100 bytes", [&] { return archive_of({deep}, {"--format=gnu"}); },
         "deep program"},
        {"pax", [&] { return archive_of({"program"}, {"--format=posix"}); }, "new program"},
        {"pax, a name over 100 bytes", [&] { return archive_of({deep}, {"--format=posix"}); },
         "deep program"},
        {"GNU incremental, its folder listing its names",
         [&] {
             // With a snapshot file that does not exist yet, GNU tar makes a full dump, in which a
             // folder is an entry of type 'D' whose data lists the names inside it. That data has
             // to be passed over, not taken for a program.
             return archive_of({"bin"}, {"--format=gnu", "--listed-incremental",
                                         (dir_.path() / "snapshot").string()});
         },
         "nested program"},
        {"zero bytes after the gzip member, as gzip takes them",
         [&] { return archive_of({"program"}) + std::string(1000, '\0'); }, "new program"},
        {"made by hand as GNU tar makes it",
         [] { return gzip(tar_entry("program", std::string(PROGRAM)) + END_OF_ARCHIVE); },
         std::string(PROGRAM)},
        {"the end marker left out", [] { return gzip(tar_entry("program", std::string(PROGRAM))); },
         std::string(PROGRAM)},
        {"a pax header of the largest size held",
         [] {
             // Takes up the limit exactly: besides the value, the record holds a five-digit
             // length, a blank, "comment", an equals sign and a newline, 5 + 1 + 7 + 1 + 1 = 15
             // bytes. A test further down goes one byte beyond.
             const auto filler =
                 pax_record("comment", std::string(MAX_EXTENDED_HEADER_BYTES - 15, 'c'));
             EXPECT_EQ(filler.size(), MAX_EXTENDED_HEADER_BYTES);
             return gzip(tar_entry("PaxHeaders/program", filler, 'x') +
                         tar_entry("program", std::string(PROGRAM)) + END_OF_ARCHIVE);
         },
         std::string(PROGRAM)},
        // Last: it changes the program.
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
        // Puts the words of a refusal in place of the program, so that a failure shows why the
        // archive was refused.
        EXPECT_EQ(program ? *program : outcome(program), c.program) << c.name;
    }
}

TEST_F(TarGzTest, ReadsTheArchiveInWhateverPiecesItComes) {
    const auto program = varied_program();
    write_file(content_ / "program", program);
    const auto archive = archive_of({"program"});
    // One byte at a time splits every header and field, 511 drifts against the 512-byte blocks,
    // and the last hands over the archive in one go as far as the reader's buffer allows.
    // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing 300 kB twice.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{511}, archive.size()})
        EXPECT_TRUE(extract(archive, piece) == program) << piece;
    // Why a cut archive is refused does not depend on its pieces either.
    const auto cut = std::string_view(archive).substr(0, archive.size() / 2);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{511}, cut.size()}) {
        const auto refused = extract(cut, piece);
        EXPECT_TRUE(!refused && refused.error().fault == ArchiveFault::cut_short)
            << piece << ": " << outcome(refused);
    }
}

TEST_F(TarGzTest, StopsAtTheFirstErrorOfTheSinkOrTheSource) {
    const ProgramSink full = [](std::string_view) -> std::expected<void, std::string> {
        return std::unexpected("the disk is full");
    };
    // The archive is a temporary that the source only views. It lives until the end of this full
    // expression, which is long enough as extract_program returns within it; storing the source in
    // a variable first would leave it dangling.
    const auto extracted = extract_program(source_of(archive_of({"program"}), 1 << 16), full);
    ASSERT_FALSE(extracted);
    EXPECT_EQ(extracted.error().fault, ArchiveFault::sink);
    EXPECT_EQ(extracted.error().message, "the disk is full");

    const ArchiveSource broken = [](std::span<char>) -> std::expected<std::size_t, std::string> {
        return std::unexpected("cannot read the archive");
    };
    // The same failing sink is passed on purpose: a fault of `source` shows that the read error
    // came first and that the sink's own error did not replace it.
    const auto unread = extract_program(broken, full);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().fault, ArchiveFault::source);
    EXPECT_EQ(unread.error().message, "cannot read the archive");
}

TEST_F(TarGzTest, RefusesArchivesThatAreNotOneSafeProgram) {
    expect_refused({
        {"two files",
         [&] {
             return archive_of({"program", "other"});
         },
         ArchiveFault::second_file},
        {"a symbolic link", [&] { return archive_of({"link"}); }, ArchiveFault::link,
         "the archive entry link is a link"},
        {"an absolute name", [&] { return archive_of({(content_ / "program").string()}); },
         ArchiveFault::unsafe_name},
        {"a .. component", [&] { return archive_of({"bin/../program"}); },
         ArchiveFault::unsafe_name},
        {"a pax header naming the entry ../evil",
         [&] {
             // The := form makes tar put the path into the extended header of each entry, so the
             // name in the plain header stays harmless and only the pax record leaves the folder.
             return archive_of({"program"}, {"--format=posix", "--pax-option=path:=../evil"});
         },
         ArchiveFault::unsafe_name, "the archive entry ../evil leaves its folder"},
        {"a .. component in a GNU long name",
         [&] {
             // The path climbs out of and back into the same folder, so it names an existing file
             // that tar can read, while the stored name is long enough to need a GNU long-name
             // entry.
             return archive_of({std::string(LONG_FOLDER) + "/../and-one-more/program"},
                               {"--format=gnu"});
         },
         ArchiveFault::unsafe_name},
        {"a folder named ..",
         [] {
             return gzip(tar_header("..", 0, '5') + tar_entry("program", std::string(PROGRAM)) +
                         END_OF_ARCHIVE);
         },
         ArchiveFault::unsafe_name, "the archive entry .. leaves its folder"},
        {"a folder whose name ends in ..",
         [] {
             return gzip(tar_header("bin/..", 0, '5') + tar_entry("program", std::string(PROGRAM)) +
                         END_OF_ARCHIVE);
         },
         ArchiveFault::unsafe_name, "the archive entry bin/.. leaves its folder"},
        {"a file whose name ends in ..",
         [] {
             return gzip(tar_header("bin", 0, '5') + tar_entry("bin/..", std::string(PROGRAM)) +
                         END_OF_ARCHIVE);
         },
         ArchiveFault::unsafe_name, "the archive entry bin/.. leaves its folder"},
        {"a hard link",
         [&] {
             // Two names of one file in one archive: tar stores the first as a regular file and
             // the second as a link to it. The refusal thus comes at the second entry, after a
             // valid program.
             std::filesystem::create_hard_link(content_ / "program", content_ / "hard");
             return archive_of({"program", "hard"}, {"--format=posix"});
         },
         ArchiveFault::link, "the archive entry hard is a link"},
        {"a FIFO",
         [&] {
             testing::run_tool("mkfifo", {(content_ / "fifo").string()});
             return archive_of({"fifo"});
         },
         ArchiveFault::special, "the archive entry fifo is not a regular file or a folder"},
        {"a sparse file in GNU form",
         [&] {
             // Ten bytes of text stretched to 1 MiB leave a hole at the end, which --sparse needs
             // in order to write a sparse entry. The stretched file stays in place, so later cases
             // that archive `program` get it until one of them writes it anew.
             write_file(content_ / "program", "#!/bin/sh\n");
             std::filesystem::resize_file(content_ / "program", 1 << 20);
             return archive_of({"program"}, {"--format=gnu", "--sparse"});
         },
         ArchiveFault::sparse, "the archive entry program is a sparse file"},
        {"a sparse file in pax form",
         [&] {
             write_file(content_ / "program", "#!/bin/sh\n");
             std::filesystem::resize_file(content_ / "program", 1 << 20);
             return archive_of({"program"}, {"--format=posix", "--sparse"});
         },
         ArchiveFault::sparse, "is a sparse file"},
        {"a folder entry declaring more than the bound",
         [&] {
             // Eleven octal sevens declare 8 GiB less one byte, far above the bound of 1 GiB,
             // though the archive itself is tiny. The check on type 'D' makes sure that the first
             // header is the folder being altered.
             return changed_tar(
                 {"bin"},
                 {"--format=gnu", "--listed-incremental", (dir_.path() / "snapshot").string()},
                 [](std::string& tar) {
                     EXPECT_EQ(tar[156], 'D');
                     set_header_field(tar, 0, 124, "77777777777");
                 });
         },
         ArchiveFault::too_large, "the archive unpacks to more than 1073741824 bytes"},
        {"a tar without gzip",
         [&] {
             // Without -z or -a, tar writes no compression whatever the file is called, so this is
             // a plain tar under a .tar.gz name.
             testing::run_tool("tar",
                               {"-cf", archive_.string(), "-C", content_.string(), "program"});
             return read_file(archive_);
         },
         ArchiveFault::not_gzip},
        {"gzip twice", [&] { return gzip(archive_of({"program"})); }, ArchiveFault::not_tar},
        {"no file",
         [&] {
             // A valid archive that holds only a folder, as against the empty and shortened inputs
             // below.
             std::filesystem::create_directory(content_ / "empty");
             return archive_of({"empty"});
         },
         ArchiveFault::no_program},
        {"not gzip", [] { return std::string("plain text"); }, ArchiveFault::not_gzip},
        {"empty", [] { return std::string(); }, ArchiveFault::not_gzip},
        {"gzip of nothing", [] { return gzip(""); }, ArchiveFault::not_tar},
        {"cut short",
         [&] {
             auto bytes = archive_of({"program"});
             return bytes.substr(0, bytes.size() / 2);
         },
         ArchiveFault::cut_short},
        {"cut short inside a large program",
         [&] {
             write_file(content_ / "program", varied_program());
             auto bytes = archive_of({"program"});
             return bytes.substr(0, bytes.size() / 2);
         },
         ArchiveFault::cut_short},
        {"the tar cut inside the program, its gzip whole",
         [] { return gzip(tar_header("program", 2000) + std::string(1000, 'p')); },
         ArchiveFault::cut_short},
        {"the tar ending after an extended header",
         [] {
             // An extended header describes the entry after it, so an end marker in its place
             // leaves it describing nothing, which counts as an archive cut short.
             return gzip(tar_entry("PaxHeaders/program", pax_record("path", "program"), 'x') +
                         END_OF_ARCHIVE);
         },
         ArchiveFault::cut_short},
        {"other bytes after the gzip member, which gzip reports",
         [&] { return archive_of({"program"}) + "garbage"; }, ArchiveFault::damaged},
        {"zero bytes, then others, after the gzip member",
         [&] { return archive_of({"program"}) + std::string(10, '\0') + "x"; },
         ArchiveFault::damaged},
        {"a damaged second gzip member",
         [&] {
             auto second = archive_of({"program"});
             // Flips one bit in the eight-byte trailer and leaves the compressed data whole, so
             // the damage shows only when the trailer is compared with what was unpacked. The
             // first member is a complete archive by itself, so reading must go on past it to find
             // this.
             second[second.size() - 5] ^= 1;  // its length in the trailer
             return archive_of({"program"}) + second;
         },
         ArchiveFault::damaged},
    });
}

/// Archives that GNU tar reads otherwise than libarchive, or reports as faulty, made by hand.
TEST_F(TarGzTest, RefusesWhatTarReadersReadInMoreThanOneWay) {
    const std::string program(PROGRAM);
    // Puts `before` ahead of an ordinary program and the end marker, so that whatever is refused
    // lies in `before` or in its effect on the entry after it.
    const auto with_program = [&](std::string before) {
        return gzip(before + tar_entry("program", program) + END_OF_ARCHIVE);
    };
    // Gives the program a pax size that would override the one in its header. The header itself
    // holds the right size, so the value in the record is the only thing at fault.
    const auto pax_size = [&](std::string_view size) {
        return gzip(tar_entry("PaxHeaders/program", pax_record("size", size), 'x') +
                    tar_entry("program", program) + END_OF_ARCHIVE);
    };
    /// An 'S' entry holding `data`, its map of (offset, bytes) pairs and real size set.
    const auto sparse_entry = [&](std::vector<std::pair<int, int>> map, int real_size,
                                  std::string data) {
        auto header = tar_header("program", data.size(), 'S', GNU_MAGIC);
        // Each pair takes two 12-byte octal fields, so the second pair starts at 386 + 24 = 410.
        // The header has room for four pairs, up to byte 482; a fifth would run into the real size
        // at 483.
        for (std::size_t i = 0; i < map.size(); ++i) {
            set_header_field(header, 0, 386 + 24 * i, fmt::format("{:011o}", map[i].first));
            set_header_field(header, 0, 398 + 24 * i, fmt::format("{:011o}", map[i].second));
        }
        set_header_field(header, 0, 483, fmt::format("{:011o}", real_size));
        return gzip(header + padded(std::move(data)) + END_OF_ARCHIVE);
    };
    // Since the checksum is mended after the change, the altered field is the only reason left to
    // refuse the header.
    const auto changed_header = [&](std::size_t offset, std::string_view value) {
        auto header = tar_header("program", program.size());
        set_header_field(header, 0, offset, value);
        return gzip(header + padded(program) + END_OF_ARCHIVE);
    };
    expect_refused({
        {"a pax global header naming ../evil",
         [&] {
             return with_program(
                 tar_entry("pax_global_header", pax_record("path", "../evil"), 'g'));
         },
         ArchiveFault::non_standard, "pax global header"},
        {"a pax global header setting the size",
         [&] { return with_program(tar_entry("pax_global_header", pax_record("size", "2"), 'g')); },
         ArchiveFault::non_standard, "pax global header"},
        {"a pax size in exponent form", [&] { return pax_size("2e3"); }, ArchiveFault::non_standard,
         "pax size that is not a plain decimal number"},
        {"a pax size with letters after it", [&] { return pax_size("12abc"); },
         ArchiveFault::non_standard, "pax size"},
        {"a pax size after a blank", [&] { return pax_size(" 5"); }, ArchiveFault::non_standard,
         "pax size"},
        {"a pax owner with letters after it",
         [&] {
             return with_program(tar_entry("PaxHeaders/program", pax_record("uid", "0x1"), 'x'));
         },
         ArchiveFault::non_standard, "pax uid"},
        {"a pax time with letters after it",
         [&] {
             return with_program(
                 tar_entry("PaxHeaders/program", pax_record("mtime", "12abc"), 'x'));
         },
         ArchiveFault::non_standard, "pax mtime"},
        {"a pax record of the wrong length",
         [&] { return with_program(tar_entry("PaxHeaders/program", "99 path=program\n", 'x')); },
         ArchiveFault::non_standard, "malformed pax record"},
        {"a NUL byte in the pax records",
         [&] {
             // The NUL is added before tar_entry measures the data, so it counts as part of the
             // records and not as the padding after them.
             return with_program(
                 tar_entry("PaxHeaders/program", pax_record("path", "program") + '\0', 'x'));
         },
         ArchiveFault::non_standard, "NUL"},
        {"an empty pax path",
         [&] { return with_program(tar_entry("PaxHeaders/program", pax_record("path", ""), 'x')); },
         ArchiveFault::non_standard, "empty pax path"},
        {"two pax headers for one entry",
         [&] {
             return with_program(
                 tar_entry("PaxHeaders/program", pax_record("path", "program"), 'x') +
                 tar_entry("PaxHeaders/program", pax_record("path", "other"), 'x'));
         },
         ArchiveFault::non_standard, "more than one extended header"},
        {"a GNU long name and a pax header for one entry",
         [&] {
             return with_program(tar_entry("././@LongLink", "program", 'L', GNU_MAGIC) +
                                 tar_entry("PaxHeaders/program", pax_record("path", "other"), 'x'));
         },
         ArchiveFault::non_standard, "more than one extended header"},
        {"a sparse entry with an empty map", [&] { return sparse_entry({}, 0, ""); },
         ArchiveFault::sparse, "is a sparse file"},
        {"a sparse entry without holes",
         [&] {
             // One piece from 0 to 19 covers the whole file, so the contents are those of an
             // ordinary file. The entry is refused for its type alone, even when its map changes
             // nothing.
             return sparse_entry({{0, 19}}, 19, program);
         },
         ArchiveFault::sparse},
        {"a sparse entry out of order",
         [&] {
             return sparse_entry({{512, 512}, {0, 512}}, 1024, std::string(1024, 's'));
         },
         ArchiveFault::sparse},
        {"a sparse entry overlapping itself",
         [&] {
             // The pieces cover 0 to 1024 and 512 to 1024, so 1536 bytes are stored for a file of
             // 1024, and the second half would be written twice.
             return sparse_entry({{0, 1024}, {512, 512}}, 1024, std::string(1536, 's'));
         },
         ArchiveFault::sparse},
        {"a sparse entry in a POSIX header",
         [&] { return gzip(tar_entry("program", program, 'S') + END_OF_ARCHIVE); },
         ArchiveFault::sparse},
        {"a GNU file header with a real size of its own",
         [&] {
             // An ordinary type '0' entry of 19 bytes with a real size of 2 in the place where
             // sparse entries keep theirs. A reader that heeds that field whatever the type would
             // see another file length.
             auto header = tar_header("program", program.size(), '0', GNU_MAGIC);
             set_header_field(header, 0, 483, fmt::format("{:011o}", 2));
             return gzip(header + padded(program) + END_OF_ARCHIVE);
         },
         ArchiveFault::sparse},
        {"a GNU sparse map in a pax archive",
         [&] {
             return with_program(
                 tar_entry("PaxHeaders/program", pax_record("GNU.sparse.map", "0,19"), 'x'));
         },
         ArchiveFault::sparse},
        {"the magic ustar 00",
         [&] {
             // A blank stands where POSIX has the NUL, and the version digits follow, so the eight
             // bytes match neither of the two magics above.
             return gzip(tar_entry("program", program, '0', std::string_view("ustar 00", 8)) +
                         END_OF_ARCHIVE);
         },
         ArchiveFault::non_standard,
         "the archive entry program has a header of neither POSIX nor GNU tar"},
        {"no magic, as old tar wrote",
         [&] {
             return gzip(tar_entry("program", program, '0', std::string(8, '\0')) + END_OF_ARCHIVE);
         },
         ArchiveFault::non_standard, "neither POSIX nor GNU"},
        {"a blank mode", [&] { return changed_header(100, std::string(8, ' ')); },
         ArchiveFault::non_standard,
         "the archive entry program has a blank or non-octal mode field"},
        {"a mode of NULs only", [&] { return changed_header(100, std::string(8, '\0')); },
         ArchiveFault::non_standard, "mode field"},
        {"a non-octal owner", [&] { return changed_header(108, "0000009"); },
         ArchiveFault::non_standard, "owner field"},
        {"a size with letters after its digits",
         [&] { return changed_header(124, std::string("00000000023x", 12)); },
         ArchiveFault::non_standard, "size field"},
        {"a size in base-256",
         [&] { return changed_header(124, std::string("\x80\0\0\0\0\0\0\0\0\0\0\x13", 12)); },
         ArchiveFault::non_standard, "size field"},
        {"a non-octal device number", [&] { return changed_header(329, "0000008"); },
         ArchiveFault::non_standard, "device major field"},
        {"a blank time", [&] { return changed_header(136, std::string(12, ' ')); },
         ArchiveFault::non_standard, "time field"},
        {"a folder declaring data, read as headers, which GNU tar reports",
         [&] { return with_program(tar_entry("bin/", std::string(BLOCK, 'd'), '5')); },
         ArchiveFault::non_standard, "the archive entry bin/ is a folder declaring 512 bytes"},
        {"a file named as a folder, which GNU tar makes a folder",
         [&] { return with_program(tar_entry("bin/", std::string(BLOCK, 'd'))); },
         ArchiveFault::non_standard, "the archive entry bin/ is a file named as a folder"},
        {"an entry of a type GNU tar does not know, which libarchive reads as a file",
         [&] {
             return gzip(tar_header("bin/", 0, '5') + tar_entry("bin/program", program, 'N') +
                         END_OF_ARCHIVE);
         },
         ArchiveFault::non_standard, "the archive entry bin/program is read differently"},
        {"a GNU long link name before a file",
         [&] { return with_program(tar_entry("././@LongLink", "target", 'K', GNU_MAGIC)); },
         ArchiveFault::non_standard, "read differently"},
        {"a pax header beyond the largest held",
         [&] {
             // One byte less is taken off than in the accepted case, which makes the record 65537
             // bytes long, the smallest that goes over the limit.
             return with_program(tar_entry(
                 "PaxHeaders/program",
                 pax_record("comment", std::string(MAX_EXTENDED_HEADER_BYTES - 14, 'c')), 'x'));
         },
         ArchiveFault::oversized_header, "more than 65536"},
    });
}

TEST_F(TarGzTest, ReadsNamesAsBytesUnderEveryLocale) {
    // The dash here and the accent in the owner below are several bytes each in UTF-8, so the
    // headers hold text that a C locale cannot convert.
    const std::string folder = "Tolvane – 1.0";
    std::filesystem::create_directories(content_ / folder);
    write_file(content_ / folder / "program", "new program");
    const std::vector<std::string> owner{"--owner=josé", "--group=josé"};
    // Takes its options by value and returns the longer list, so `owner` is left unchanged for the
    // next case and calls can be nested to add two options.
    const auto with = [&](std::vector<std::string> options, std::string format) {
        options.push_back(format);
        return options;
    };
    // The archives are built while this table is initialised, before the locale changes below, so
    // only the reading of them happens under the different locales.
    const struct {
        const char* name;
        std::string archive;
        std::string outcome;
    } cases[] = {
        {"pax", archive_of({folder}, with(owner, "--format=posix")), "accepted: new program"},
        {"GNU", archive_of({folder}, with(owner, "--format=gnu")), "accepted: new program"},
        {"pax, leaving its folder",
         archive_of({folder + "/program"}, with(with(owner, "--format=posix"),
                                                "--pax-option=path:=../" + folder + "/program")),
         "refused (" + std::to_string(static_cast<int>(ArchiveFault::unsafe_name)) +
             "): the archive entry ../Tolvane – 1.0/program leaves its folder"},
    };
    for (const char* lang : {"C", "C.UTF-8"}) {
        for (const bool from_environment : {false, true}) {
            // LC_ALL and LC_CTYPE outrank LANG, so LANG decides the character set only while
            // neither of them is set.
            const testing::ScopedEnv all("LC_ALL", std::nullopt);
            const testing::ScopedEnv ctype("LC_CTYPE", std::nullopt);
            const testing::ScopedEnv language("LANG", lang);
            // A program that never sets its locale runs in C; GTK sets it from the environment.
            setlocale(LC_ALL, from_environment ? "" : "C");
            for (const auto& c : cases) {
                EXPECT_EQ(outcome(extract(c.archive)), c.outcome)
                    << c.name << " under LANG=" << lang
                    << (from_environment ? " set from the environment" : "");
            }
            // The locale belongs to the whole process, so it is put back to C for whatever runs
            // next.
            setlocale(LC_ALL, "C");
        }
    }
}

TEST_F(TarGzTest, RefusesWhatUnpacksBeyondTheLimit) {
    constexpr std::size_t PROGRAM_SIZE = 100'000;
    write_file(content_ / "program", std::string(PROGRAM_SIZE, 'p'));
    // One ustar header, then the program, the end marker and GNU tar's padding to 10 KiB.
    const auto archive = archive_of({"program"}, {"--format=ustar"});
    // The header, the program padded to 100352 bytes and the end marker make 512 + 100352 + 1024 =
    // 101888, which tar rounds up to ten records of 10240 bytes, 102400 in all. The assertion
    // guards against constants that no longer fit together.
    const std::uint64_t stream = 10240 * 10;
    ASSERT_GT(stream, BLOCK + PROGRAM_SIZE + 2 * BLOCK);
    // The limits step down through the points where the bound can be noticed: 102400 is accepted,
    // 102399 falls in the padding after the program, 100511 one byte short of the program's end,
    // and 99999 is already below the size in the header. Only in the last may the sink receive
    // nothing.
    const struct {
        const char* name;
        std::uint64_t limit;
        bool accepted;
        bool handed_some;
    } cases[] = {
        {"the whole unpacked stream", stream, true, true},
        {"a byte less: found after the program", stream - 1, false, true},
        {"a byte less than the program's end: found while unpacking", BLOCK + PROGRAM_SIZE - 1,
         false, true},
        {"less than the program's size: refused at its header", PROGRAM_SIZE - 1, false, false},
    };
    for (const auto& c : cases) {
        std::size_t handed = 0;
        const ProgramSink count = [&](std::string_view piece) -> std::expected<void, std::string> {
            handed += piece.size();
            return {};
        };
        const auto extracted = extract_program(source_of(archive, 1 << 16), count, c.limit);
        if (c.accepted) {
            // The streamed message is evaluated only if the check fails, so error() is not read on
            // a result that holds a value.
            EXPECT_TRUE(extracted) << c.name << ": " << extracted.error().message;
        } else if (extracted) {
            ADD_FAILURE() << c.name << ": accepted";
        } else {
            EXPECT_EQ(extracted.error().fault, ArchiveFault::too_large) << c.name;
            EXPECT_EQ(extracted.error().message,
                      "the archive unpacks to more than " + std::to_string(c.limit) + " bytes")
                << c.name;
        }
        EXPECT_EQ(handed > 0, c.handed_some) << c.name << ": " << handed;
        // The header's block counts toward the limit before any of the program does, so the sink
        // may get at most the limit less 512 bytes.
        EXPECT_LE(handed + BLOCK, c.limit) << c.name << ": the program passed the bound";
    }
}

TEST_F(TarGzTest, StopsUnpackingFoldersThatDeclareDataAtTheLimit) {
    // GNU incremental folders carry data that both readers pass over, each within the bound,
    // together far beyond it; random, so the archive is as large as what it unpacks to.
    constexpr std::uint64_t LIMIT = 1 << 20;
    std::string tar = tar_entry("program", std::string(PROGRAM));
    // Each folder declares 512 KiB, half the limit, so no single size gives cause for refusal. The
    // program takes 1024 bytes and each folder 524800, so the total passes 1048576 within the
    // second folder.
    for (int i = 0; i < 8; ++i)
        tar += tar_entry(fmt::format("folder-{}/", i), random_bytes(LIMIT / 2), 'D', GNU_MAGIC);
    const auto archive = gzip(tar + END_OF_ARCHIVE);
    // Makes sure that the archive really is about as large as its contents. If it shrank, the
    // count of bytes read at the end would prove nothing.
    ASSERT_GT(archive.size(), 4 * LIMIT);
    std::size_t read = 0;
    const ProgramSink ignore = [](std::string_view) -> std::expected<void, std::string> {
        return {};
    };
    const auto extracted = extract_program(source_of(archive, 1 << 16, &read), ignore, LIMIT);
    ASSERT_FALSE(extracted) << "accepted";
    EXPECT_EQ(extracted.error().fault, ArchiveFault::too_large) << extracted.error().message;
    EXPECT_THAT(extracted.error().message,
                ::testing::StartsWith("the archive unpacks to more than"));
    // Allows for what is read ahead in buffers, yet is less than half of the archive, so a reader
    // that went through all the folders and only then refused would fail here.
    EXPECT_LT(read, 2 * LIMIT) << "unpacking went on past the bound";
}

TEST_F(TarGzTest, HoldsLittleMemoryWhateverItsHeadersDeclare) {
    constexpr std::size_t LARGE = std::size_t{256} << 20;
    // 32 MiB, an eighth of the 256 MiB that the headers declare, so holding even one such field
    // whole would show.
    constexpr std::size_t GROWTH_KIB = 32 << 10;
    const auto archive = archive_of({"program"});
    constexpr unsigned char FNAME = 0x08;
    constexpr unsigned char FCOMMENT = 0x10;
    // The first two cases are valid gzip whose long field is to be passed over, so they must be
    // accepted; the other two declare extended headers above the limit and must be refused.
    const struct {
        const char* name;
        std::function<ArchiveSource()> source;
        std::optional<ArchiveFault> fault;  // nothing: accepted
    } cases[] = {
        {"a gzip name of 256 MiB", [&] { return with_header_field(archive, FNAME, LARGE); }, {}},
        {"a gzip comment of 256 MiB",
         [&] { return with_header_field(archive, FCOMMENT, LARGE); },
         {}},
        {"a pax header declaring 256 MiB",
         [&] {
             // Static because source_of keeps only a view and the source is used after this
             // function has returned. Only 1 MiB follows the declared 256 MiB, so the expected
             // fault also shows that the declared size is judged before the data is found to be
             // short.
             static const auto tar_gz =
                 gzip(tar_header("PaxHeaders/program", LARGE, 'x') + std::string(1 << 20, 'c'));
             return source_of(tar_gz, 1 << 16);
         },
         ArchiveFault::oversized_header},
        {"a GNU long name declaring 256 MiB",
         [&] {
             static const auto tar_gz = gzip(tar_header("././@LongLink", LARGE, 'L', GNU_MAGIC) +
                                             std::string(1 << 20, 'n'));
             return source_of(tar_gz, 1 << 16);
         },
         ArchiveFault::oversized_header},
    };
    for (const auto& c : cases) {
        const auto source = c.source();
        std::string program;
        const ProgramSink gather = [&](std::string_view bytes) -> std::expected<void, std::string> {
            program += bytes;
            return {};
        };
        // Created after the source is ready and read straight after the extraction, so that
        // building the archive and composing messages stay out of the figure.
        const testing::PeakRise peak;
        const auto extracted = extract_program(source, gather);
        const std::size_t growth_kib = peak.kib();
        if (!c.fault) {
            EXPECT_TRUE(extracted && program == "new program")
                << c.name << ": " << (extracted ? program : extracted.error().message);
        } else {
            EXPECT_TRUE(!extracted && extracted.error().fault == *c.fault)
                << c.name << ": " << (extracted ? "accepted" : extracted.error().message);
        }
        // Where memory figures are inflated only the bound on growth is skipped; the outcome of
        // the extraction is checked above in any case.
        if (!testing::MEMORY_FIGURES_INFLATED) {
            EXPECT_LT(growth_kib, GROWTH_KIB) << c.name;
        }
    }
}

TEST_F(TarGzTest, RefusesADamagedHeader) {
    // An empty folder has no data blocks, so the header of `program` follows directly at byte 512,
    // and the two headers can be addressed as 0 and 1.
    std::filesystem::create_directory(content_ / "empty");
    const struct {
        const char* name;
        std::size_t header;  // which of the two
        ArchiveFault fault;
    } cases[] = {
        {"the first, which is all that says it is a tar", 0, ArchiveFault::not_tar},
        {"the second", 1, ArchiveFault::damaged},
    };
    for (const auto& c : cases) {
        const auto archive = changed_tar({"empty", "program"}, {}, [&](std::string& tar) {
            // No set_header_field here: the first letter of the name becomes q while the old
            // checksum stays, so the sum no longer matches. In the first header nothing has yet
            // shown the stream to be a tar; in the second that is settled, so the same damage gets
            // a different fault.
            tar[BLOCK * c.header] = 'q';  // the name changes, the stored checksum does not
        });
        const auto program = extract(archive);
        ASSERT_FALSE(program) << c.name;
        EXPECT_EQ(program.error().fault, c.fault) << c.name << ": " << program.error().message;
    }
}

}  // namespace
}  // namespace tolvane::host::updater
