/// The tar stream's headers checked block by block on their way to libarchive.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "host/updater/archive_error.hpp"
#include "host/updater/pax_records.hpp"

namespace tolvane::host::updater {

/// The most an extended header or long name may hold: far more than any path needs, and all of
/// it is held at once.
inline constexpr std::uint64_t MAX_EXTENDED_HEADER_BYTES = std::uint64_t{64} << 10;

/// One entry as GNU tar reads its headers.
struct FramedEntry {
    enum class Kind { file, folder, other };
    Kind kind;
    std::string name;          ///< bytes as written, from a pax path, a GNU long name or the header
    std::uint64_t size;        ///< the bytes that follow the header
    std::uint64_t data_start;  ///< where those bytes start in the tar stream
};

/// Follows the stream's headers and refuses the forms that libarchive reads otherwise than GNU
/// tar, or that GNU tar itself refuses: headers of neither POSIX ustar nor GNU tar, blank or
/// non-octal number fields, a wrong checksum, pax global headers, any form of sparse file, a
/// second extended header for one entry, one beyond MAX_EXTENDED_HEADER_BYTES, a folder
/// declaring data (read as headers, which GNU tar reports) and a file whose name ends in "/"
/// (GNU tar makes it a folder and skips its data, libarchive reads none). Past an entry of any
/// other type it checks nothing more: that entry is refused, as libarchive's reading of it shows
/// a link, a special file or a reading that differs.
class TarFraming {
  public:
    /// Takes the stream's next bytes; returns how many of them lie before the first refused
    /// header or extended header's end, all of them when none is refused.
    std::size_t take(std::string_view bytes);

    /// The stream has ended after what was taken.
    void end();

    /// Why the stream is refused, once it is.
    const std::optional<ArchiveError>& refusal() const { return refusal_; }

    /// The next entry whose header was taken, in stream order.
    std::optional<FramedEntry> next_entry();

  private:
    enum class Phase { header, extended_header, data, ended, unchecked };

    /// What an extended header said about the entry after it.
    struct Extension {
        std::optional<std::string> name;
        std::optional<std::uint64_t> size;
    };

    void on_header();
    void on_extended_header();
    void refuse(ArchiveFault fault, std::string message);
    /// Passes over `length` bytes and their padding to the next block.
    void skip(std::uint64_t length);

    Phase phase_ = Phase::header;
    std::uint64_t position_ = 0;  // bytes taken
    std::string block_;           // the header being gathered
    std::string body_;            // the extended header being gathered
    std::uint64_t body_size_ = 0;
    std::string body_header_;  // the name in the extended header's own header
    char body_type_ = 0;
    std::uint64_t to_skip_ = 0;
    std::optional<Extension> extension_;
    std::deque<FramedEntry> entries_;
    std::optional<ArchiveError> refusal_;
};

}  // namespace tolvane::host::updater
