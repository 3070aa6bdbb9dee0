#include "host/updater/tar_gz.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <memory>

namespace tolvane::host::updater {
namespace {

/// How much of the compressed stream is held at a time; libarchive holds about as much of the
/// unpacked one.
constexpr std::size_t PIECE = std::size_t{64} << 10;

constexpr std::string_view GZIP_MAGIC = "\x1f\x8b";

struct FreeArchive {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, FreeArchive>;

/// The compressed stream as libarchive pulls it, piece by piece, from the source.
struct Input {
    const ArchiveSource& source;
    // Not value-initialised: filling it with zeros on every archive costs more than reading it.
    std::unique_ptr<char[]> piece{new char[PIECE]};
    std::string source_error;
    std::string first_bytes;  // as many as tell gzip by its magic number
    bool ended = false;
};

la_ssize_t read_piece(archive* reader, void* data, const void** buffer) {
    auto& input = *static_cast<Input*>(data);
    const auto got = input.source(std::span(input.piece.get(), PIECE));
    if (!got) {
        input.source_error = got.error();
        archive_set_error(reader, EIO, "%s", got.error().c_str());
        return -1;
    }
    const auto wanted = GZIP_MAGIC.size() - input.first_bytes.size();
    input.first_bytes.append(input.piece.get(), std::min(wanted, *got));
    input.ended = *got == 0;
    *buffer = input.piece.get();
    return static_cast<la_ssize_t>(*got);
}

/// Why reading stopped, in words: the source's own error, or what became of the stream.
std::string failure(archive* reader, const Input& input) {
    if (!input.source_error.empty())
        return input.source_error;
    if (input.first_bytes != GZIP_MAGIC)
        return "the archive is not gzip-compressed";
    // libarchive names no kind of error, only words; a gzip trailer it misses goes without any.
    const char* said = archive_error_string(reader);
    if (said == nullptr)
        return input.ended ? "the archive is cut short" : "the archive cannot be read";
    const std::string_view reason = said;
    if (reason.find("runcated") != std::string_view::npos)
        return fmt::format("the archive is cut short ({})", reason);
    return fmt::format("the archive cannot be read ({})", reason);
}

std::string too_large(std::uint64_t limit) {
    return fmt::format("the archive unpacks to more than {} bytes", limit);
}

bool name_is_safe(std::string_view name) {
    if (name.empty() || name.starts_with('/'))
        return false;
    while (!name.empty()) {
        const auto end = name.find('/');
        if (name.substr(0, end) == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        name.remove_prefix(end + 1);
    }
    return true;
}

/// What an entry is to the updater.
enum class Kind { program, folder };

std::expected<Kind, std::string> judge(archive_entry* entry, std::string_view name) {
    if (!name_is_safe(name))
        return std::unexpected(fmt::format("the archive entry {} leaves its folder", name));
    // A hard link carrying data in a pax archive reads as a regular file, so its link comes first.
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_filetype(entry) == AE_IFLNK)
        return std::unexpected(fmt::format("the archive entry {} is a link", name));
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            return Kind::program;
        case AE_IFDIR:
            return Kind::folder;
        default:
            return std::unexpected(
                fmt::format("the archive entry {} is not a regular file or a folder", name));
    }
}

/// Hands the current entry's bytes to `program`; they must add up to the entry's size, which
/// they do not when the entry is a sparse file with holes.
std::expected<void, std::string> pass_on(archive* reader, const Input& input,
                                         std::string_view name, std::uint64_t size,
                                         std::uint64_t limit, const ProgramSink& program) {
    std::uint64_t handed = 0;
    while (true) {
        const void* bytes = nullptr;
        std::size_t length = 0;
        la_int64_t offset = 0;  // where the block belongs: holes only show in the sum
        const int status = archive_read_data_block(reader, &bytes, &length, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return std::unexpected(failure(reader, input));
        handed += length;
        // Where this block starts in the unpacked stream, plus the block.
        if (static_cast<std::uint64_t>(archive_filter_bytes(reader, 0)) + length > limit)
            return std::unexpected(too_large(limit));
        if (auto taken = program(std::string_view(static_cast<const char*>(bytes), length));
            !taken)
            return taken;
    }
    if (handed != size)
        return std::unexpected(fmt::format("the archive entry {} is a sparse file", name));
    return {};
}

}  // namespace

std::expected<void, std::string> extract_program(const ArchiveSource& tar_gz,
                                                 const ProgramSink& program, std::uint64_t limit) {
    const Reader reader(archive_read_new());
    if (!reader)
        return std::unexpected("cannot start reading the archive");
    // Only what the standard tools write for a .tar.gz: ustar, pax and GNU tar, in gzip.
    if (archive_read_support_filter_gzip(reader.get()) != ARCHIVE_OK ||
        archive_read_support_format_tar(reader.get()) != ARCHIVE_OK)
        return std::unexpected(fmt::format("cannot start reading the archive: {}",
                                           archive_error_string(reader.get())));
    Input input{.source = tar_gz};
    if (archive_read_open(reader.get(), &input, nullptr, read_piece, nullptr) != ARCHIVE_OK)
        return std::unexpected(failure(reader.get(), input));
    // The raw stream and one gzip layer: a tar without gzip, or gzip in gzip, is not a release.
    if (archive_filter_count(reader.get()) != 2 ||
        archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP)
        return std::unexpected("the archive is not gzip-compressed");

    bool found = false;
    while (true) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status == ARCHIVE_RETRY)
            return std::unexpected("the archive has a damaged header");
        // A warning too: a name that could not be read as written, or a header given up on.
        if (status != ARCHIVE_OK)
            return std::unexpected(failure(reader.get(), input));
        // Every entry's size, folders' too: moving past an entry unpacks what it says it holds.
        const auto size = archive_entry_size(entry);
        if (size < 0 || static_cast<std::uint64_t>(size) > limit ||
            static_cast<std::uint64_t>(archive_filter_bytes(reader.get(), 0)) > limit)
            return std::unexpected(too_large(limit));
        // The real name: libarchive has applied any pax or GNU long name to it.
        const char* path = archive_entry_pathname(entry);
        const std::string name = path != nullptr ? path : "";
        const auto kind = judge(entry, name);
        if (!kind)
            return std::unexpected(kind.error());
        if (*kind == Kind::folder)
            continue;
        if (found)
            return std::unexpected("the archive holds more than one file");
        found = true;
        if (auto passed = pass_on(reader.get(), input, name, static_cast<std::uint64_t>(size),
                                  limit, program);
            !passed)
            return passed;
    }
    if (!found)
        return std::unexpected("the archive holds no program");
    return {};
}

}  // namespace tolvane::host::updater
