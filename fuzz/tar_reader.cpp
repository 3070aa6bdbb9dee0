// The update archive reader, against a small tar walker of its own here. Input: a first byte 0
// hands the rest over as the gzip stream itself (unpacked here with zlib for the walker); 2 has
// the rest gzip-compressed first, so the fuzzer works on the tar layer; 3 has the header
// checksums set right (see below), then the tar cut where the next byte says and each part
// compressed as a gzip member of its own; any other first byte has the checksums set, then the
// whole compressed as one member. Setting the checksums lets changed names, types and sizes get
// past them.
// Where the walker can judge an archive, the reader must accept exactly the archives that GNU
// tar reads as one regular file, folders besides, no other kind of entry, no absolute name or
// ".." component in the name that counts (a pax "path" record's or a GNU long name's when there
// is one, as bytes), read up to the end marker or the stream's end at a block's end; and then
// give that file's bytes. It must refuse what GNU tar reads otherwise than libarchive or reports
// as faulty: headers of neither POSIX nor GNU tar, blank or non-octal numbers (device numbers
// may be NULs), pax 'g' headers, malformed or non-decimal pax records, sparse files in any form,
// folders declaring data, files named as folders, more than one extension header for an entry,
// and extension headers over 64 KiB. The walker judges POSIX and GNU headers, pax 'x' headers
// with a few common records and GNU 'L' long names; anything else it leaves unjudged.
#include <zlib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "fuzz/fuzz_support.hpp"
#include "host/updater/tar_gz.hpp"

using namespace tolvane;

namespace {

constexpr std::size_t BLOCK = 512;
// Raw gzip inputs that unpack to more are passed over: their time goes into inflating zeros.
constexpr std::size_t MAX_REFERENCE_BYTES = std::size_t{64} << 10;
// The largest pax or long-name body the reader holds; it refuses larger ones.
constexpr std::uint64_t MAX_SPECIAL_BODY = 64 << 10;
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

/// The header's bytes added up, its checksum field counted as blanks, as unsigned or signed
/// bytes (old writers used the latter).
std::uint64_t header_sum(std::string_view header, bool as_signed = false) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < BLOCK; ++i) {
        const auto byte = as_signed
                              ? static_cast<std::int64_t>(static_cast<signed char>(header[i]))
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

/// Whether `text` is well-formed UTF-8 (shortest forms, no surrogates).
bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xc2 && lead < 0xe0 ? 2
                                   : lead >= 0xe0 && lead < 0xf0 ? 3
                                   : lead >= 0xf0 && lead < 0xf5 ? 4
                                                                 : 0;
        if (length == 0 || text.size() - i < length)
            return false;
        std::uint32_t code = length == 1 ? lead : lead & (0x3fu >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3fu);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

/// Seconds as pax writes times: an optional minus, digits, and an optional fraction of digits.
bool decimal_time(std::string_view text) {
    if (text.starts_with('-'))
        text.remove_prefix(1);
    const auto point = text.find('.');
    if (point == std::string_view::npos)
        return plain_decimal(text).has_value();
    const auto fraction = text.substr(point + 1);
    return plain_decimal(text.substr(0, point)) && !fraction.empty() &&
           fraction.find_first_not_of("0123456789") == std::string_view::npos;
}

/// What a pax 'x' header says about the entry after it.
struct PaxRecords {
    std::optional<std::string> path;
    std::optional<std::uint64_t> size;
};

/// The records of a pax body ("LENGTH KEY=VALUE\n" each): what GNU tar takes from them, or a
/// verdict: refused for what GNU tar reports or readers take in different ways, unsure for
/// anything the walker does not judge.
std::variant<PaxRecords, Verdict> pax_records(std::string_view body) {
    if (body.find('\0') != std::string_view::npos)
        return REFUSED;  // where a NUL ends the records, readers differ
    PaxRecords records;
    while (!body.empty()) {
        const auto blank = body.find(' ');
        if (blank == std::string_view::npos)
            return REFUSED;
        const auto length = plain_decimal(body.substr(0, blank));
        if (!length || *length <= blank + 1 || *length > body.size() || body[*length - 1] != '\n')
            return REFUSED;
        const auto record = body.substr(blank + 1, *length - blank - 2);
        body.remove_prefix(*length);
        const auto equals = record.find('=');
        if (equals == 0 || equals == std::string_view::npos)
            return REFUSED;
        const auto key = record.substr(0, equals);
        const auto value = record.substr(equals + 1);
        if (key.starts_with("GNU.sparse.") || key == "SCHILY.realsize" || key == "SUN.holesdata")
            return REFUSED;  // sparse files
        if (key == "path") {
            if (value.empty())
                return REFUSED;
            // libarchive converts pax text from UTF-8 and gives up on what is not.
            if (!is_utf8(value))
                return UNSURE;
            records.path = std::string(value);
        } else if (key == "size" || key == "uid" || key == "gid") {
            const auto number = plain_decimal(value);
            if (!number)
                return REFUSED;
            if (key == "size")
                records.size = number;
        } else if (key == "mtime" || key == "atime" || key == "ctime") {
            if (!decimal_time(value))
                return REFUSED;
        } else if (key == "uname" || key == "gname") {
            if (!is_utf8(value))
                return UNSURE;
        } else if (key != "comment") {
            return UNSURE;
        }
    }
    return records;
}

/// Judges `tar`; `whole` says whether the stream ends where `tar` does, or was cut short there.
/// The reference is GNU tar, which applies pax 'g' headers (libarchive does not), reports a
/// folder's data read as headers, makes a file whose name ends in "/" a folder (libarchive too,
/// but reads no data for it), and reports blank or malformed numbers: each of these is to be
/// refused.
Verdict walk(std::string_view tar, bool whole) {
    std::optional<std::string_view> program;
    std::optional<PaxRecords> pax;
    std::optional<std::string> long_name;
    std::size_t at = 0;
    while (true) {
        if (tar.size() - at < BLOCK) {
            // Some writers leave out the end marker: a stream that ends at a block's end is done.
            if (!whole || at != tar.size() || pax || long_name || at == 0)
                return REFUSED;
            break;
        }
        const auto header = tar.substr(at, BLOCK);
        if (header.find_first_not_of('\0') == std::string_view::npos) {
            if (pax || long_name)
                return REFUSED;  // an extension header for no entry
            break;
        }
        const auto stored_sum = plain_octal(header.substr(148, 8));
        if (!stored_sum ||
            (header_sum(header) != *stored_sum && header_sum(header, true) != *stored_sum))
            return REFUSED;
        const bool gnu = is_gnu(header);
        if (!gnu && header.substr(257, 8) != std::string_view("ustar\0"
                                                              "00",
                                                              8))
            return REFUSED;  // neither POSIX nor GNU
        const std::pair<std::size_t, std::size_t> numbers[] = {
            {100, 8}, {108, 8}, {116, 8}, {124, 12}, {136, 12}};
        for (const auto& [offset, length] : numbers) {
            if (!plain_octal(header.substr(offset, length)))
                return REFUSED;
        }
        for (const std::size_t device : {329, 337}) {
            const auto field = header.substr(device, 8);
            if (field.find_first_not_of('\0') != std::string_view::npos && !plain_octal(field))
                return REFUSED;
        }
        const auto size_field = *plain_octal(header.substr(124, 12));
        at += BLOCK;
        const char type = header[156];
        if (type == 'g' || type == 'S')
            return REFUSED;  // applied by GNU tar and not by libarchive; sparse
        if (type == 'x' || type == 'L') {
            if (pax || long_name || size_field > MAX_SPECIAL_BODY || size_field > tar.size() - at)
                return REFUSED;
            const auto body = tar.substr(at, size_field);
            at += (size_field + BLOCK - 1) / BLOCK * BLOCK;
            if (at > tar.size())
                return REFUSED;
            if (type == 'x') {
                auto records = pax_records(body);
                if (const auto* verdict = std::get_if<Verdict>(&records))
                    return *verdict;
                pax = std::get<PaxRecords>(records);
            } else {
                long_name = std::string(until_nul(body));
            }
            continue;
        }
        // GNU headers may carry sparse maps and a real size of their own.
        if (gnu && header.substr(386, 109).find_first_not_of('\0') != std::string_view::npos)
            return REFUSED;
        std::string path = path_of(header);
        if (long_name)
            path = *long_name;
        if (pax && pax->path)
            path = *pax->path;
        const std::uint64_t size = pax && pax->size ? *pax->size : size_field;
        pax.reset();
        long_name.reset();
        const bool regular = type == '0' || type == '\0' || type == '7';
        const bool folder = type == '5' || type == 'D';
        if (!regular && !folder)
            return REFUSED;  // links, devices, FIFOs and types read differently
        if (regular && path.ends_with('/'))
            return REFUSED;  // a folder to GNU tar
        if (!stays_inside(path))
            return REFUSED;
        if (type == '5') {
            if (size != 0)
                return REFUSED;  // read as headers, which GNU tar reports
            continue;
        }
        if (size > tar.size() - at)
            return REFUSED;
        const auto data = tar.substr(at, size);
        at += (size + BLOCK - 1) / BLOCK * BLOCK;
        if (at > tar.size())
            return REFUSED;
        if (folder)
            continue;  // a GNU incremental folder's list of names
        if (program)
            return REFUSED;  // a second file
        program = data;
    }
    if (!program)
        return REFUSED;
    // The reader reads the gzip stream to its end, so it notices any cut.
    if (!whole)
        return REFUSED;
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
        return std::unexpected(read.error().message);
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
                      "entry, an unsafe name, a damaged header, a cut stream or a form that tar "
                      "readers read in more than one way");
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
        const bool starts_as_gzip =
            rest.size() >= 3 && rest.starts_with(GZIP_MAGIC) && rest[2] == Z_DEFLATED;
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
        const auto two_members =
            gzip(std::string_view(tar).substr(0, cut)) + gzip(std::string_view(tar).substr(cut));
        compare(read_program(two_members), walk(tar, true));
        return 0;
    }
    const auto tar = with_checksums_set(std::string(rest));
    compare(read_program(gzip(tar)), walk(tar, true));
    return 0;
}
