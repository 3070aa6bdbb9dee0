#include "host/updater/tar_gz.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <locale.h>

#include <cerrno>
#include <memory>

#include "host/updater/tar_framing.hpp"

namespace tolvane::host::updater {
namespace {

/// How much of the unpacked stream is handed to libarchive at a time.
constexpr std::size_t CHUNK = std::size_t{64} << 10;

struct FreeArchive {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, FreeArchive>;

/// libarchive converts pax names from UTF-8 to the thread's locale and refuses what does not
/// convert, so in the C locale every name that is not ASCII. The names judged here are the
/// headers' own bytes; libarchive is given a UTF-8 locale on this thread while it reads, so
/// whatever locale the process has, it converts the same.
class Utf8Thread {
  public:
    Utf8Thread()
        : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})),
          previous_(utf8_ != locale_t{} ? uselocale(utf8_) : locale_t{}) {}
    ~Utf8Thread() {
        if (utf8_ != locale_t{}) {
            uselocale(previous_);
            freelocale(utf8_);
        }
    }
    Utf8Thread(const Utf8Thread&) = delete;
    Utf8Thread& operator=(const Utf8Thread&) = delete;

    bool ready() const { return utf8_ != locale_t{}; }

  private:
    locale_t utf8_;
    locale_t previous_;
};

/// The tar stream as libarchive pulls it: unpacked from gzip and checked header by header.
struct Input {
    GzipStream gzip;
    TarFraming framing;
    // Not value-initialised: filling it with zeros on every archive costs more than reading it.
    std::unique_ptr<char[]> chunk{new char[CHUNK]};
    std::optional<ArchiveError> error;
};

la_ssize_t stop_reading(archive* reader, Input& input, ArchiveError error) {
    archive_set_error(reader, EIO, "%s", error.message.c_str());
    input.error = std::move(error);
    return -1;
}

la_ssize_t read_tar(archive* reader, void* data, const void** buffer) {
    auto& input = *static_cast<Input*>(data);
    if (input.framing.refusal())
        return stop_reading(reader, input, *input.framing.refusal());
    const auto got = input.gzip.read(std::span(input.chunk.get(), CHUNK));
    if (!got)
        return stop_reading(reader, input, got.error());
    if (*got == 0) {
        input.framing.end();
        if (input.framing.refusal())
            return stop_reading(reader, input, *input.framing.refusal());
        return 0;
    }
    // Bytes from a refused header on are never handed over; the next read says why.
    const auto passed = input.framing.take(std::string_view(input.chunk.get(), *got));
    if (passed == 0)
        return stop_reading(reader, input, *input.framing.refusal());
    *buffer = input.chunk.get();
    return static_cast<la_ssize_t>(passed);
}

/// Why reading stopped: this side's own reason, or libarchive's words.
ArchiveError failure(archive* reader, const Input& input) {
    if (input.error)
        return *input.error;
    const char* said = archive_error_string(reader);
    return {ArchiveFault::damaged, fmt::format("the archive cannot be read ({})",
                                               said != nullptr ? said : "no reason given")};
}

ArchiveError refusal(ArchiveFault fault, std::string_view name, std::string_view why) {
    return {fault, fmt::format("the archive entry {} {}", name, why)};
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

/// What an entry is to the updater, in libarchive's reading.
std::expected<FramedEntry::Kind, ArchiveError> judge(archive_entry* entry, std::string_view name) {
    if (!name_is_safe(name))
        return std::unexpected(refusal(ArchiveFault::unsafe_name, name, "leaves its folder"));
    // A hard link carrying data in a pax archive reads as a regular file, so its link comes first.
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_filetype(entry) == AE_IFLNK)
        return std::unexpected(refusal(ArchiveFault::link, name, "is a link"));
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            return FramedEntry::Kind::file;
        case AE_IFDIR:
            return FramedEntry::Kind::folder;
        default:
            return std::unexpected(
                refusal(ArchiveFault::special, name, "is not a regular file or a folder"));
    }
}

/// Whether libarchive read the entry where, as what and as large as the headers say GNU tar does.
bool read_alike(const FramedEntry& framed, FramedEntry::Kind kind, archive* reader,
                archive_entry* entry) {
    return framed.kind == kind &&
           framed.size == static_cast<std::uint64_t>(archive_entry_size(entry)) &&
           framed.data_start == static_cast<std::uint64_t>(archive_filter_bytes(reader, 0));
}

/// Hands the current entry's bytes to `program`.
std::expected<void, ArchiveError> pass_on(archive* reader, const Input& input,
                                          const ProgramSink& program) {
    while (true) {
        const void* bytes = nullptr;
        std::size_t length = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &bytes, &length, &offset);
        if (status == ARCHIVE_EOF)
            return {};
        if (status != ARCHIVE_OK)
            return std::unexpected(failure(reader, input));
        if (auto taken = program(std::string_view(static_cast<const char*>(bytes), length)); !taken)
            return std::unexpected(ArchiveError{ArchiveFault::sink, taken.error()});
    }
}

/// Reads the gzip stream to its end, as gzip does for tar, so that damage or other bytes after
/// the tar's end are refused as tar refuses them.
std::expected<void, ArchiveError> read_to_the_end(Input& input) {
    while (true) {
        const auto got = input.gzip.read(std::span(input.chunk.get(), CHUNK));
        if (!got)
            return std::unexpected(got.error());
        if (*got == 0)
            return {};
    }
}

std::expected<void, ArchiveError> read_entries(archive* reader, Input& input,
                                               const ProgramSink& program, std::uint64_t limit) {
    bool found = false;
    while (true) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A warning too: a name that could not be read as written, or a header given up on.
        if (status != ARCHIVE_OK)
            return std::unexpected(failure(reader, input));
        // Every entry libarchive reports has had its headers checked on the way.
        const auto framed = input.framing.next_entry();
        if (!framed)
            return std::unexpected(ArchiveError{ArchiveFault::non_standard,
                                                "the archive's headers are read differently"});
        // Refused before a byte of it is unpacked.
        if (framed->size > limit)
            return std::unexpected(unpacks_beyond(limit));
        const auto kind = judge(entry, framed->name);
        if (!kind)
            return std::unexpected(kind.error());
        if (!read_alike(*framed, *kind, reader, entry))
            return std::unexpected(refusal(ArchiveFault::non_standard, framed->name,
                                           "is read differently by tar readers"));
        if (*kind == FramedEntry::Kind::folder)
            continue;
        if (found)
            return std::unexpected(
                ArchiveError{ArchiveFault::second_file, "the archive holds more than one file"});
        found = true;
        if (auto passed = pass_on(reader, input, program); !passed)
            return passed;
    }
    if (auto rest = read_to_the_end(input); !rest)
        return rest;
    if (!found)
        return std::unexpected(
            ArchiveError{ArchiveFault::no_program, "the archive holds no program"});
    return {};
}

}  // namespace

std::expected<void, ArchiveError> extract_program(const ArchiveSource& tar_gz,
                                                  const ProgramSink& program, std::uint64_t limit) {
    const Utf8Thread utf8;
    if (!utf8.ready())
        return std::unexpected(ArchiveError{ArchiveFault::damaged,
                                            "cannot start reading the archive: no C.UTF-8 locale"});
    const Reader reader(archive_read_new());
    if (!reader)
        return std::unexpected(
            ArchiveError{ArchiveFault::damaged, "cannot start reading the archive"});
    // gzip is unpacked on this side, where its header fields cost no memory.
    if (archive_read_support_format_tar(reader.get()) != ARCHIVE_OK)
        return std::unexpected(
            ArchiveError{ArchiveFault::damaged, fmt::format("cannot start reading the archive: {}",
                                                            archive_error_string(reader.get()))});
    Input input{.gzip = GzipStream(tar_gz, limit), .framing = {}};
    if (archive_read_open(reader.get(), &input, nullptr, read_tar, nullptr) != ARCHIVE_OK)
        return std::unexpected(failure(reader.get(), input));
    return read_entries(reader.get(), input, program, limit);
}

}  // namespace tolvane::host::updater
