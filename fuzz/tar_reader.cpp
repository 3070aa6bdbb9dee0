// The update archive reader, against a small tar walker of its own here. Input: a first byte 0
// hands the rest over as the gzip stream itself (unpacked here with zlib for the walker); 2 has
// the rest gzip-compressed first, so the fuzzer works on the tar layer; any other first byte
// also has the header checksums set right before that, so that changed names, types and sizes
// get past the checksum.
// Where the walker can judge an archive, the reader must accept exactly the archives holding one
// regular file, folders besides, no other kind of entry, no absolute name or ".." component and
// an end marker; and then give that file's bytes.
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

/// zlib's own reading of a gzip stream: its bytes when it is complete, nothing when it is not.
std::optional<std::string> gunzip(std::string_view compressed, bool& too_large) {
    z_stream stream{};
    fuzz::require(inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK, "zlib starts");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    int status = Z_OK;
    while (status == Z_OK && out.size() <= MAX_REFERENCE_BYTES) {
        char piece[16384];
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof(piece);
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(piece, sizeof(piece) - stream.avail_out);
    }
    inflateEnd(&stream);
    too_large = out.size() > MAX_REFERENCE_BYTES;
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

/// What the walker makes of an archive.
struct Verdict {
    enum Kind { clean, refused, unsure } kind;
    std::string_view program;
};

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

std::string_view until_nul(std::string_view field) {
    return field.substr(0, field.find('\0'));
}

/// The entry's path: POSIX ustar headers may keep its first part in a prefix field.
std::string path_of(std::string_view header) {
    const auto name = until_nul(header.substr(0, 100));
    if (header.substr(257, 6) != std::string_view("ustar\0", 6))
        return std::string(name);
    const auto prefix = until_nul(header.substr(345, 155));
    return prefix.empty() ? std::string(name) : std::string(prefix) + "/" + std::string(name);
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

/// The header's bytes added up, its checksum field counted as blanks.
std::uint64_t header_sum(std::string_view header) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < BLOCK; ++i)
        sum += i >= 148 && i < 156 ? ' ' : static_cast<unsigned char>(header[i]);
    return sum;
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

Verdict walk(std::string_view tar) {
    std::optional<std::string_view> program;
    std::size_t at = 0;
    while (true) {
        if (tar.size() - at < BLOCK)
            return {Verdict::refused, {}};  // no end marker
        const auto header = tar.substr(at, BLOCK);
        if (header.find_first_not_of('\0') == std::string_view::npos)
            break;
        const auto size = plain_octal(header.substr(124, 12));
        const auto stored_sum = plain_octal(header.substr(148, 8));
        if (!size || !stored_sum)
            return {Verdict::unsure, {}};
        if (header_sum(header) != *stored_sum || !stays_inside(path_of(header)))
            return {Verdict::refused, {}};
        at += BLOCK;
        if (*size > tar.size() - at)
            return {Verdict::refused, {}};
        const char type = header[156];
        if (type == '0' || type == '\0' || type == '7') {
            if (program)
                return {Verdict::refused, {}};  // a second file
            program = tar.substr(at, *size);
        } else if (type != '5') {
            return {Verdict::refused, {}};  // links, devices and anything else
        }
        at += (*size + BLOCK - 1) / BLOCK * BLOCK;
        if (at > tar.size())
            return {Verdict::refused, {}};
    }
    if (!program)
        return {Verdict::refused, {}};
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
                      "entry, an unsafe name, a damaged header or no end marker");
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
        bool too_large = false;
        const auto tar = gunzip(rest, too_large);
        if (too_large)
            return 0;
        compare(read_program(rest), tar ? walk(*tar) : Verdict{Verdict::refused, {}});
        return 0;
    }
    if (data[0] == 2) {
        compare(read_program(gzip(rest)), walk(rest));
        return 0;
    }
    const auto tar = with_checksums_set(std::string(rest));
    compare(read_program(gzip(tar)), walk(tar));
    return 0;
}
