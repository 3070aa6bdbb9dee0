#include "host/updater/tar_gz.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace tolvane::host::updater {
namespace {

constexpr std::size_t BLOCK = 512;
/// How much of the compressed and of the unpacked stream is held at a time.
constexpr std::size_t PIECE = std::size_t{64} << 10;

constexpr std::string_view INCOMPLETE = "the archive is not a complete gzip stream";

/// The unpacked bytes of a gzip stream, pulled piece by piece from its source.
class GunzipStream {
  public:
    explicit GunzipStream(const ArchiveSource& source) : source_(source) {}
    ~GunzipStream() {
        if (started_)
            inflateEnd(&stream_);
    }
    GunzipStream(const GunzipStream&) = delete;
    GunzipStream& operator=(const GunzipStream&) = delete;

    /// Fills `out` as far as the stream goes: how many bytes, fewer only at its end.
    std::expected<std::size_t, std::string> read(std::span<char> out) {
        std::size_t filled = 0;
        while (filled < out.size()) {
            const auto got = read_some(out.subspan(filled));
            if (!got)
                return got;
            if (*got == 0)
                break;
            filled += *got;
        }
        return filled;
    }

  private:
    /// Some of the next bytes, none only at the stream's end.
    std::expected<std::size_t, std::string> read_some(std::span<char> out) {
        if (ended_)
            return 0;
        if (!started_) {
            if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK)
                return std::unexpected("cannot start gzip decompression");
            started_ = true;
        }
        // One byte past the bound is enough to tell that the stream goes beyond it.
        const std::size_t room = std::min(out.size(), MAX_UNPACKED_BYTES - unpacked_ + 1);
        stream_.next_out = reinterpret_cast<Bytef*>(out.data());
        stream_.avail_out = static_cast<uInt>(room);
        while (true) {
            if (stream_.avail_in == 0 && !source_ended_) {
                const auto got = source_(std::span(input_.get(), PIECE));
                if (!got)
                    return std::unexpected(got.error());
                source_ended_ = *got == 0;
                stream_.next_in = reinterpret_cast<Bytef*>(input_.get());
                stream_.avail_in = static_cast<uInt>(*got);
            }
            const int status = inflate(&stream_, Z_NO_FLUSH);
            const std::size_t produced = room - stream_.avail_out;
            if (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END)
                return std::unexpected(std::string(INCOMPLETE));
            ended_ = status == Z_STREAM_END;
            if (produced > 0 || ended_)
                return count(produced);
            if (source_ended_ && stream_.avail_in == 0)
                return std::unexpected(std::string(INCOMPLETE));
        }
    }

    std::expected<std::size_t, std::string> count(std::size_t produced) {
        unpacked_ += produced;
        if (unpacked_ > MAX_UNPACKED_BYTES)
            return std::unexpected(
                fmt::format("the archive unpacks to more than {} bytes", MAX_UNPACKED_BYTES));
        return produced;
    }

    const ArchiveSource& source_;
    z_stream stream_{};
    bool started_ = false;
    bool source_ended_ = false;
    bool ended_ = false;
    std::size_t unpacked_ = 0;
    // Not value-initialised: filling it with zeros on every archive costs more than reading it.
    std::unique_ptr<char[]> input_{new char[PIECE]};
};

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

/// Hands the next `size` bytes of `stream` to `sink` piece by piece, through `buffer`; `what`
/// names the entry for the error when the stream ends first.
std::expected<void, std::string> pass_on(GunzipStream& stream, std::uint64_t size,
                                         std::span<char> buffer, const ProgramSink& sink,
                                         std::string_view what) {
    while (size > 0) {
        const auto piece =
            buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size())));
        const auto got = stream.read(piece);
        if (!got)
            return std::unexpected(got.error());
        if (*got < piece.size())
            return std::unexpected(fmt::format("the archive entry {} is cut short", what));
        if (sink) {
            if (auto taken = sink(std::string_view(piece.data(), piece.size())); !taken)
                return taken;
        }
        size -= piece.size();
    }
    return {};
}

}  // namespace

std::expected<void, std::string> extract_program(const ArchiveSource& tar_gz,
                                                 const ProgramSink& program) {
    GunzipStream stream(tar_gz);
    const std::unique_ptr<char[]> buffer(new char[PIECE]);
    const std::span<char> pieces(buffer.get(), PIECE);
    bool found = false;
    while (true) {
        char block[BLOCK];
        const auto got = stream.read(block);
        if (!got)
            return std::unexpected(got.error());
        if (*got < BLOCK)
            return std::unexpected("the archive ends without its end marker");
        const std::string_view header(block, BLOCK);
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

        const char type = header[156];
        const bool regular = type == '0' || type == '\0' || type == '7';
        if (regular) {
            if (found)
                return std::unexpected("the archive holds more than one file");
            found = true;
        } else if (type == '1' || type == '2') {
            return std::unexpected(fmt::format("the archive entry {} is a link", name));
        } else if (type != '5') {
            return std::unexpected(
                fmt::format("the archive entry {} has the unsupported type '{}'", name, type));
        }
        const std::uint64_t padding = (BLOCK - *size % BLOCK) % BLOCK;
        if (auto passed = pass_on(stream, *size, pieces, regular ? program : ProgramSink(), name);
            !passed)
            return passed;
        if (auto skipped = pass_on(stream, padding, pieces, {}, name); !skipped)
            return skipped;
    }
    // The rest is read too, so a stream that breaks off after the end marker is refused.
    while (true) {
        const auto got = stream.read(pieces);
        if (!got)
            return std::unexpected(got.error());
        if (*got < pieces.size())
            break;
    }
    if (!found)
        return std::unexpected("the archive holds no program");
    return {};
}

}  // namespace tolvane::host::updater
