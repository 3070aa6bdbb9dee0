#include "host/updater/gzip_stream.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace tolvane::host::updater {
namespace {

/// How much of the compressed stream is held at a time.
constexpr std::size_t PIECE = std::size_t{64} << 10;

constexpr std::string_view GZIP_MAGIC = "\x1f\x8b";

/// zlib's window bits for a gzip wrapper around the largest deflate window.
constexpr int GZIP_WINDOW = 16 + MAX_WBITS;

}  // namespace

GzipStream::GzipStream(const ArchiveSource& source, std::uint64_t limit)
    // Not value-initialised: filling it with zeros on every archive costs more than reading it.
    : source_(source), limit_(limit), piece_(new char[PIECE]) {}

GzipStream::~GzipStream() {
    if (zlib_ready_)
        inflateEnd(&zlib_);
}

std::expected<std::size_t, ArchiveError> GzipStream::read(std::span<char> out) {
    if (deferred_)
        return std::unexpected(*deferred_);
    if (!zlib_ready_) {
        // Without a header structure handed to zlib it keeps none of the header's fields.
        if (inflateInit2(&zlib_, GZIP_WINDOW) != Z_OK)
            return std::unexpected(ArchiveError{ArchiveFault::damaged, "cannot start unpacking"});
        zlib_ready_ = true;
    }
    std::size_t filled = 0;
    while (filled < out.size() && phase_ != Phase::ended) {
        const auto added = step(out, filled);
        if (!added) {
            if (filled == 0)
                return std::unexpected(added.error());
            deferred_ = added.error();
            break;
        }
        filled += *added;
    }
    return filled;
}

std::expected<bool, ArchiveError> GzipStream::input_at_hand() {
    if (zlib_.avail_in > 0)
        return true;
    if (source_ended_)
        return false;
    const auto got = source_(std::span(piece_.get(), PIECE));
    if (!got)
        return std::unexpected(ArchiveError{ArchiveFault::source, got.error()});
    const auto wanted = GZIP_MAGIC.size() - first_bytes_.size();
    first_bytes_.append(piece_.get(), std::min(wanted, *got));
    source_ended_ = *got == 0;
    zlib_.next_in = reinterpret_cast<Bytef*>(piece_.get());
    zlib_.avail_in = static_cast<uInt>(*got);
    return !source_ended_;
}

ArchiveError GzipStream::not_gzip_or(ArchiveFault fault, std::string message) const {
    if (first_bytes_ != GZIP_MAGIC)
        return {ArchiveFault::not_gzip, "the archive is not gzip-compressed"};
    return {fault, std::move(message)};
}

std::expected<std::size_t, ArchiveError> GzipStream::step(std::span<char> out, std::size_t filled) {
    const auto at_hand = input_at_hand();
    if (!at_hand)
        return std::unexpected(at_hand.error());
    switch (phase_) {
        case Phase::member: {
            if (!*at_hand)
                return std::unexpected(
                    not_gzip_or(ArchiveFault::cut_short, "the archive is cut short"));
            // One byte past the bound at most, which tells that the bound is passed.
            const auto room = std::min<std::uint64_t>(out.size() - filled, limit_ - unpacked_ + 1);
            zlib_.next_out = reinterpret_cast<Bytef*>(out.data() + filled);
            zlib_.avail_out = static_cast<uInt>(room);
            const int status = inflate(&zlib_, Z_NO_FLUSH);
            const std::size_t added = room - zlib_.avail_out;
            unpacked_ += added;
            if (status == Z_STREAM_END)
                phase_ = Phase::between_members;
            else if (status != Z_OK && status != Z_BUF_ERROR)
                return std::unexpected(
                    not_gzip_or(ArchiveFault::damaged,
                                fmt::format("the archive's gzip data is damaged ({})",
                                            zlib_.msg != nullptr ? zlib_.msg : "no reason given")));
            if (unpacked_ > limit_)
                return std::unexpected(unpacks_beyond(limit_));
            return added;
        }
        case Phase::between_members:
            if (!*at_hand) {
                phase_ = Phase::ended;
            } else if (*zlib_.next_in == 0) {
                phase_ = Phase::padding;
            } else if (*zlib_.next_in == static_cast<Bytef>(GZIP_MAGIC[0])) {
                // zlib checks the rest of the next member's header.
                inflateReset(&zlib_);
                phase_ = Phase::member;
            } else {
                return std::unexpected(ArchiveError{ArchiveFault::damaged,
                                                    "the archive has bytes after its gzip data"});
            }
            return 0;
        case Phase::padding: {
            // Zero bytes up to the end pad a file to a block, as tapes did; nothing may follow
            // them.
            if (!*at_hand) {
                phase_ = Phase::ended;
                return 0;
            }
            const std::span<const Bytef> rest(zlib_.next_in, zlib_.avail_in);
            if (std::ranges::any_of(rest, [](Bytef byte) { return byte != 0; }))
                return std::unexpected(ArchiveError{ArchiveFault::damaged,
                                                    "the archive has bytes after its gzip data"});
            zlib_.next_in += zlib_.avail_in;
            zlib_.avail_in = 0;
            return 0;
        }
        case Phase::ended:
            break;
    }
    return 0;
}

}  // namespace tolvane::host::updater
