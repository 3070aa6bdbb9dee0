#include "host/updater/tar_gz.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tolvane::host::updater {
namespace {

constexpr std::size_t BLOCK = 512;

std::expected<std::string, std::string> gunzip(std::string_view compressed) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::unexpected("cannot start gzip decompression");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    int status = Z_OK;
    while (status == Z_OK) {
        if (out.size() >= MAX_UNPACKED_BYTES) {
            inflateEnd(&stream);
            return std::unexpected(
                fmt::format("the archive unpacks to more than {} bytes", MAX_UNPACKED_BYTES));
        }
        const std::size_t used = out.size();
        out.resize(std::min(MAX_UNPACKED_BYTES, used + (std::size_t{1} << 20)));
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = static_cast<uInt>(out.size() - used);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(out.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::unexpected("the archive is not a complete gzip stream");
    return out;
}

/// A NUL-terminated field of a header.
std::string_view field(std::string_view header, std::size_t offset, std::size_t length) {
    const auto text = header.substr(offset, length);
    return text.substr(0, text.find('\0'));
}

/// An octal number field, padded with blanks or NULs.
std::optional<std::uint64_t> octal(std::string_view header, std::size_t offset,
                                   std::size_t length) {
    const auto text = header.substr(offset, length);
    std::uint64_t value = 0;
    bool digits = false;
    for (const char c : text) {
        if (c >= '0' && c <= '7') {
            if (value > (UINT64_MAX >> 3))
                return std::nullopt;
            value = value * 8 + static_cast<std::uint64_t>(c - '0');
            digits = true;
        } else if (c == ' ' || c == '\0') {
            if (digits)
                break;
        } else {
            return std::nullopt;  // also the base-256 form, only used beyond 8 GiB
        }
    }
    if (!digits)
        return std::nullopt;
    return value;
}

bool checksum_matches(std::string_view header) {
    const auto stored = octal(header, 148, 8);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < BLOCK; ++i) {
        const bool in_checksum = i >= 148 && i < 156;
        sum += in_checksum ? ' ' : static_cast<unsigned char>(header[i]);
    }
    return stored && *stored == sum;
}

std::string entry_name(std::string_view header) {
    const auto name = field(header, 0, 100);
    // Only POSIX ustar keeps a name prefix there; GNU headers use that room for other fields.
    const auto prefix = header.substr(257, 6) == std::string_view("ustar\0", 6)
                            ? field(header, 345, 155)
                            : std::string_view();
    return prefix.empty() ? std::string(name) : fmt::format("{}/{}", prefix, name);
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

}  // namespace

std::expected<std::string, std::string> extract_program(std::string_view tar_gz) {
    const auto tar = gunzip(tar_gz);
    if (!tar)
        return std::unexpected(tar.error());
    const std::string_view archive = *tar;

    std::optional<std::string> program;
    std::size_t offset = 0;
    while (true) {
        if (archive.size() - offset < BLOCK)
            return std::unexpected("the archive ends without its end marker");
        const auto header = archive.substr(offset, BLOCK);
        if (header.find_first_not_of('\0') == std::string_view::npos)
            break;
        if (!checksum_matches(header))
            return std::unexpected("the archive has a damaged header");
        const auto name = entry_name(header);
        const auto size = octal(header, 124, 12);
        if (!size)
            return std::unexpected(fmt::format("the archive entry {} has no valid size", name));
        if (!name_is_safe(name))
            return std::unexpected(fmt::format("the archive entry {} leaves its folder", name));
        offset += BLOCK;
        if (*size > archive.size() - offset)
            return std::unexpected(fmt::format("the archive entry {} is cut short", name));

        const char type = header[156];
        if (type == '0' || type == '\0' || type == '7') {
            if (program)
                return std::unexpected("the archive holds more than one file");
            program = std::string(archive.substr(offset, *size));
        } else if (type == '1' || type == '2') {
            return std::unexpected(fmt::format("the archive entry {} is a link", name));
        } else if (type != '5') {
            return std::unexpected(
                fmt::format("the archive entry {} has the unsupported type '{}'", name, type));
        }
        offset += (*size + BLOCK - 1) / BLOCK * BLOCK;
        if (offset > archive.size())
            return std::unexpected(fmt::format("the archive entry {} is cut short", name));
    }
    if (!program)
        return std::unexpected("the archive holds no program");
    return std::move(*program);
}

}  // namespace tolvane::host::updater
