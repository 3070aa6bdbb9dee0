/// The unpacked bytes of a gzip file of one or more members, read as gzip reads it.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/updater/archive_error.hpp"

namespace tolvane::host::updater {

/// Fills the start of `buffer` with the archive's next bytes: how many, 0 once it has ended.
using ArchiveSource = std::function<std::expected<std::size_t, std::string>(std::span<char>)>;

/// Unpacks `source` piece by piece with a fixed amount of memory: header fields (names,
/// comments) are passed over, never held. Members follow one another; after the last, only zero
/// bytes may follow, as gzip takes them. Refuses a source that does not start as gzip, a damaged
/// or cut member, other bytes after the members, and more than `limit` unpacked bytes.
class GzipStream {
  public:
    GzipStream(const ArchiveSource& source, std::uint64_t limit);
    ~GzipStream();
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    /// Fills `out` with the next unpacked bytes: all of it but at the end, 0 once there. An error
    /// found after some bytes were filled comes with the next call, so bytes before it are read.
    std::expected<std::size_t, ArchiveError> read(std::span<char> out);

  private:
    enum class Phase { member, between_members, padding, ended };

    /// Whether compressed bytes are at hand, fetching the next piece when none are.
    std::expected<bool, ArchiveError> input_at_hand();
    /// One step of `read`: unpacks into `out` from `filled` on; how many bytes it added.
    std::expected<std::size_t, ArchiveError> step(std::span<char> out, std::size_t filled);
    ArchiveError not_gzip_or(ArchiveFault fault, std::string message) const;

    const ArchiveSource& source_;
    std::uint64_t limit_;
    std::unique_ptr<char[]> piece_;
    z_stream zlib_{};
    bool zlib_ready_ = false;
    bool source_ended_ = false;
    Phase phase_ = Phase::member;
    std::string first_bytes_;  // as many as tell gzip by its magic number
    std::uint64_t unpacked_ = 0;
    std::optional<ArchiveError> deferred_;
};

}  // namespace tolvane::host::updater
