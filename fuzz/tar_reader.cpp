// The update archive reader, against a small tar walker of its own here. Input: a first byte 0
// hands the rest over as the gzip stream itself (unpacked here with zlib for the walker); 2 has
// the rest gzip-compressed first, so the fuzzer works on the tar layer; 3 has the header
// checksums set right (see below), then the tar cut where the next byte says and each part
// compressed as a gzip member of its own; any other first byte has the checksums set, then the
// whole compressed as one member. Setting the checksums lets changed names, types and sizes get
// past them.
// Where the walker can judge an archive, the reader must accept exactly the archives holding one
// regular file, folders besides, no other kind of entry, no absolute name or ".." component in
// the name that counts (a pax "path" record's or a GNU long name's when there is one), read up
// to the end marker or the stream's end at a block's end; and then give that file's bytes. The
// walker judges plain ustar, GNU and old headers, pax 'x' headers with a few common records,
// pax 'g' headers and GNU 'L' long names; anything else it leaves unjudged.
#include <zlib.h>

#include <cstdio>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "host/updater/tar_gz.hpp"

using namespace tolvane;

namespace {

constexpr std::size_t BLOCK = 512;
// Raw gzip inputs that unpack to more are passed over: their time goes into inflating zeros.
constexpr std::size_t MAX_REFERENCE_BYTES = std::size_t{64} << 10;
// The largest pax or long-name body a tar reader need take; beyond it the walker does not judge.
constexpr std::uint64_t MAX_SPECIAL_BODY = 1 << 20;
constexpr std::string_view GZIP_MAGIC = "\x1f\x8b";

std::string gzip(std::string_view bytes) {
    z_stream stream{};
    // A small window and little hash memory: set-up cost, not compression, matters here.
    fuzz::require(
        deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + 9, 1, Z_DEFAULT_STRATEGY) == Z_OK,
        "zlib starts");
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    fuzz::require(deflate(&stream, Z_FINISH) == Z_STREAM_END, "zlib compresses");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

/// zlib's own reading of a one-member gzip stream.
struct Gunzipped {
    enum Ending { whole, cut_short, other } ending;
    std::string bytes;  // all of them when whole; those before the cut when cut short
    bool too_large = false;
};

Gunzipped gunzip(std::string_view compressed) {
    z_stream stream{};
    fuzz::require(inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK, "zlib starts");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    Gunzipped out{Gunzipped::other, {}};
    int status = Z_OK;
    while (status == Z_OK && out.bytes.size() <= MAX_REFERENCE_BYTES) {
        char piece[16384];
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof(piece);
        status = inflate(&stream, Z_NO_FLUSH);
        out.bytes.append(piece, sizeof(piece) - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            out.ending = Gunzipped::cut_short;
    }
    // A second member or bytes after the first are judged elsewhere (input 3), not here.
    if (status == Z_STREAM_END && stream.avail_in == 0)
        out.ending = Gunzipped::whole;
    out.too_large = out.bytes.size() > MAX_REFERENCE_BYTES;
    inflateEnd(&stream);
    return out;
}

/// What the walker makes of an archive.
struct Verdict {
    enum Kind { clean, refused, unsure } kind;
    std::string_view program;
};

constexpr Verdict REFUSED{Verdict::refused, {}};
constexpr Verdict UNSURE{Verdict::unsure, {}};

/// A number field as tar writes it: blanks, octal digits, then only blanks or NULs. Nothing for
/// any other form, which the walker does not judge.
std::optional<std::uint64_t> plain_octal(std::string_view field) {
    std::size_t at = field.find_first_not_of(' ');
    if (at == std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    const std::size_t first_digit = at;
    for (; at < field.size() && field[at] >= '0' && field[at] <= '7'; ++at)
        value = value * 8 + static_cast<std::uint64_t>(field[at] - '0');
    if (at == first_digit)
        return std::nullopt;
    for (; at < field.size(); ++at) {
        if (field[at] != ' ' && field[at] != '\0')
            return std::nullopt;
    }
    return value;
}

/// Decimal digits only, as pax records write numbers.
std::optional<std::uint64_t> plain_decimal(std::string_view text) {
    if (text.empty() || text.size() > 15)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::string_view until_nul(std::string_view field) {
    return field.substr(0, field.find('\0'));
}

bool is_gnu(std::string_view header) {
    return header.substr(257, 8) == std::string_view("ustar  \0", 8);
}

/// The entry's path in the header itself: POSIX ustar headers may keep its first part in a
/// prefix field; GNU and older headers have only the name field.
std::string path_of(std::string_view header) {
    const auto name = until_nul(header.substr(0, 100));
    if (is_gnu(header) || header.substr(257, 5) != "ustar")
        return std::string(name);
    const auto prefix = until_nul(header.substr(345, 155));
    if (prefix.empty())
        return std::string(name);
    return std::string(prefix) + (prefix.ends_with('/') ? "" : "/") + std::string(name);
}

bool stays_inside(std::string_view path) {
    if (path.empty() || path.front() == '/')
        return false;
    for (const auto part : fuzz::pieces(path, '/')) {
        if (part == "..")
            return false;
    }
    return true;
}

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

/// The header's bytes added up, its checksum field counted as blanks, as unsigned or signed
/// bytes (old writers used the latter).
std::uint64_t header_sum(std::string_view header, bool as_signed = false) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < BLOCK; ++i) {
        const auto byte = as_signed ? static_cast<std::int64_t>(static_cast<signed char>(header[i]))
                                    : static_cast<std::int64_t>(static_cast<unsigned char>(header[i]));
        sum += i >= 148 && i < 156 ? ' ' : byte;
    }
    return static_cast<std::uint64_t>(sum);
}

/// `tar` with the checksum of each header the walker reaches set to what the header holds.
std::string with_checksums_set(std::string tar) {
    std::size_t at = 0;
    while (at <= tar.size() && tar.size() - at >= BLOCK) {
        auto header = std::string_view(tar).substr(at, BLOCK);
        const auto size = plain_octal(header.substr(124, 12));
        if (header.find_first_not_of('\0') == std::string_view::npos || !size || *size > tar.size())
            break;
        char field[9];
        std::snprintf(field, sizeof(field), "%06o", static_cast<unsigned>(header_sum(header)));
        tar.replace(at + 148, 8, std::string(field, 6) + std::string("\0 ", 2));
        at += BLOCK + (*size + BLOCK - 1) / BLOCK * BLOCK;
    }
    return tar;
}

/// What a pax 'x' header says about the entry after it.
struct PaxRecords {
    std::optional<std::string> path;
    std::optional<std::uint64_t> size;
};

/// The records of a pax body ("LENGTH KEY=VALUE\n" each), or nothing when they hold anything the
/// walker does not judge.
std::optional<PaxRecords> pax_records(std::string_view body) {
    if (body.find('\0') != std::string_view::npos)
        return std::nullopt;  // where a NUL ends the records, readers differ
    PaxRecords records;
    while (!body.empty()) {
        const auto blank = body.find(' ');
        if (blank == std::string_view::npos)
            return std::nullopt;
        const auto length = plain_decimal(body.substr(0, blank));
        if (!length || *length <= blank + 1 || *length > body.size() || body[*length - 1] != '\n')
            return std::nullopt;
        const auto record = body.substr(blank + 1, *length - blank - 2);
        body.remove_prefix(*length);
        const auto equals = record.find('=');
        if (equals == 0 || equals == std::string_view::npos)
            return std::nullopt;
        const auto key = record.substr(0, equals);
        const auto value = record.substr(equals + 1);
        if (!is_ascii(value))
            return std::nullopt;
        if (key == "path") {
            records.path = std::string(value);
        } else if (key == "size") {
            records.size = plain_decimal(value);
            if (!records.size)
                return std::nullopt;
        } else if (key != "mtime" && key != "atime" && key != "ctime" && key != "uid" &&
                   key != "gid" && key != "uname" && key != "gname" && key != "comment") {
            return std::nullopt;
        }
    }
    return records;
}

/// Whether a number field has a form a tar reader takes: base-256, or blanks, octal digits, then
/// only blanks or NULs.
bool number_form(std::string_view field) {
    const auto marker = static_cast<unsigned char>(field[0]);
    if (marker == 0 || marker == 0x80 || marker == 0xff)
        return true;
    field.remove_prefix(std::min(field.find_first_not_of(' '), field.size()));
    field.remove_prefix(std::min(field.find_first_not_of("01234567"), field.size()));
    return field.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
}

/// Whether a tar reader recognises `header` as the start of a tar archive at all: a known kind
/// of type letter, and number fields (mode, owner, group, size, time, device) of a tar's form.
bool starts_a_tar(std::string_view header) {
    const char type = header[156];
    const bool known_type = type == '\0' || (type >= '0' && type <= '9') ||
                            (type >= 'A' && type <= 'Z') || (type >= 'a' && type <= 'z');
    const std::pair<std::size_t, std::size_t> numbers[] = {
        {100, 8}, {108, 8}, {116, 8}, {124, 12}, {136, 12}, {329, 8}, {337, 8}};
    for (const auto& [offset, length] : numbers) {
        if (!number_form(header.substr(offset, length)))
            return false;
    }
    return known_type;
}

/// Judges `tar`; `whole` says whether the stream ends where `tar` does, or was cut short there.
Verdict walk(std::string_view tar, bool whole) {
    if (tar.starts_with(GZIP_MAGIC))
        return UNSURE;  // gzip inside gzip
    std::optional<std::string_view> program;
    std::optional<PaxRecords> pax;
    std::optional<std::string> long_name;
    std::size_t specials_in_a_row = 0;
    std::size_t at = 0;
    while (true) {
        if (tar.size() - at < BLOCK) {
            // Some writers leave out the end marker: a stream that ends at a block's end is done.
            if (!whole || at != tar.size() || pax || long_name)
                return REFUSED;
            break;
        }
        const auto header = tar.substr(at, BLOCK);
        if (header.find_first_not_of('\0') == std::string_view::npos) {
            if (pax || long_name)
                return REFUSED;  // an extension header for no entry
            break;
        }
        const auto size_field = plain_octal(header.substr(124, 12));
        const auto stored_sum = plain_octal(header.substr(148, 8));
        if (!size_field || !stored_sum)
            return UNSURE;
        if (header_sum(header) != *stored_sum)
            return header_sum(header, true) == *stored_sum ? UNSURE : REFUSED;
        if (at == 0 && !starts_a_tar(header))
            return REFUSED;
        at += BLOCK;
        const char type = header[156];
        if (type == 'x' || type == 'g' || type == 'L') {
            if (*size_field > MAX_SPECIAL_BODY || ++specials_in_a_row > 4)
                return UNSURE;
            if (*size_field > tar.size() - at)
                return REFUSED;
            const auto body = tar.substr(at, *size_field);
            at += (*size_field + BLOCK - 1) / BLOCK * BLOCK;
            if (at > tar.size())
                return REFUSED;
            if (type == 'g')
                continue;  // defaults for the archive, not a name
            if (pax || long_name)
                return UNSURE;  // one extension per entry is judged here
            if (type == 'x') {
                pax = pax_records(body);
                if (!pax)
                    return UNSURE;
            } else {
                long_name = std::string(until_nul(body));
            }
            continue;
        }
        specials_in_a_row = 0;
        // GNU headers may carry sparse maps and a real size of their own.
        if (is_gnu(header) && (header[386] != '\0' || header[483] != '\0'))
            return UNSURE;
        std::string path = path_of(header);
        if (long_name)
            path = *long_name;
        if (pax && pax->path && !pax->path->empty())
            path = *pax->path;
        // A size record that differs from the header's: readers differ in which size they report.
        if (pax && pax->size && *pax->size != *size_field)
            return UNSURE;
        const std::uint64_t size = *size_field;
        pax.reset();
        long_name.reset();
        if (!is_ascii(path))
            return UNSURE;
        const bool regular = type == '0' || type == '\0' || type == '7';
        if (regular && path.ends_with('/'))
            return UNSURE;  // read as a folder by some
        if (!stays_inside(path))
            return REFUSED;
        // A hard link that names nothing is read as a file by some readers.
        if (type == '1' && header[157] == '\0')
            return UNSURE;
        if (type == '1' || type == '2' || type == '3' || type == '4' || type == '6')
            return REFUSED;  // links, devices and FIFOs
        if (type == '5') {
            if (size != 0)
                return UNSURE;  // a folder's size is passed over by some readers, not by others
            continue;
        }
        if (!regular)
            return UNSURE;  // other types read as regular files by some readers
        if (program)
            return REFUSED;  // a second file
        if (size > tar.size() - at)
            return REFUSED;
        program = tar.substr(at, size);
        at += (size + BLOCK - 1) / BLOCK * BLOCK;
        if (at > tar.size())
            return REFUSED;
    }
    if (!program)
        return REFUSED;
    // Past the end marker of a stream that was cut short, a reader may or may not notice the cut.
    if (!whole)
        return UNSURE;
    return {Verdict::clean, *program};
}

/// The reader's result for `tar_gz`, fed to it in small uneven pieces.
std::expected<std::string, std::string> read_program(std::string_view tar_gz) {
    const host::updater::ArchiveSource source =
        [&tar_gz](std::span<char> buffer) -> std::expected<std::size_t, std::string> {
        const auto piece = tar_gz.substr(0, std::min<std::size_t>(buffer.size(), 1000));
        std::copy(piece.begin(), piece.end(), buffer.begin());
        tar_gz.remove_prefix(piece.size());
        return piece.size();
    };
    std::string program;
    const host::updater::ProgramSink gather =
        [&program](std::string_view piece) -> std::expected<void, std::string> {
        program += piece;
        return {};
    };
    if (auto read = host::updater::extract_program(source, gather); !read)
        return std::unexpected(read.error());
    return program;
}

void compare(const std::expected<std::string, std::string>& program, const Verdict& verdict) {
    fuzz::require(!program || program->size() <= host::updater::MAX_UNPACKED_BYTES,
                  "a program is within the unpacked bound");
    if (verdict.kind == Verdict::unsure)
        return;
    if (verdict.kind == Verdict::refused)
        fuzz::require(!program,
                      "the reader refuses an archive with a second file, a link or other special "
                      "entry, an unsafe name, a damaged header or a cut stream");
    else
        fuzz::require(program && *program == verdict.program,
                      "the reader gives the one file of a sound archive");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view rest = fuzz::as_text(data + 1, size - 1);
    if (data[0] == 0) {
        const auto tar = gunzip(rest);
        if (tar.too_large)
            return 0;
        const bool starts_as_gzip = rest.size() >= 3 && rest.starts_with(GZIP_MAGIC) &&
                                    rest[2] == Z_DEFLATED;
        Verdict verdict = UNSURE;
        if (!starts_as_gzip)
            verdict = REFUSED;
        else if (tar.ending != Gunzipped::other)
            verdict = walk(tar.bytes, tar.ending == Gunzipped::whole);
        compare(read_program(rest), verdict);
        return 0;
    }
    if (data[0] == 2) {
        compare(read_program(gzip(rest)), walk(rest, true));
        return 0;
    }
    if (data[0] == 3 && !rest.empty()) {
        const auto tar = with_checksums_set(std::string(rest.substr(1)));
        const std::size_t cut = tar.size() * static_cast<unsigned char>(rest[0]) / 255;
        const auto two_members = gzip(std::string_view(tar).substr(0, cut)) +
                                 gzip(std::string_view(tar).substr(cut));
        compare(read_program(two_members), walk(tar, true));
        return 0;
    }
    const auto tar = with_checksums_set(std::string(rest));
    compare(read_program(gzip(tar)), walk(tar, true));
    return 0;
}
