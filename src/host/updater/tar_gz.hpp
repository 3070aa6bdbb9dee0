/// Reading the one program out of a gzip-compressed tar archive, block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tolvane::host::updater {

/// The most an archive may unpack to; more is refused rather than filling the disk.
inline constexpr std::size_t MAX_UNPACKED_BYTES = std::size_t{1} << 30;

/// Fills the start of `buffer` with the archive's next bytes: how many, 0 once it has ended.
using ArchiveSource = std::function<std::expected<std::size_t, std::string>(std::span<char>)>;

/// Takes the next piece of the program; an error ends the reading with that error.
using ProgramSink = std::function<std::expected<void, std::string>(std::string_view)>;

/// Reads the archive (ustar, pax or GNU tar in one or more gzip members) once, in blocks, up to
/// its end marker, handing the contents of its only regular file to `program` as they come; at
/// most a few blocks of either stream are held at a time. Names are judged as the pax or GNU
/// headers give them. Folders are passed over; links, devices, other special entries, sparse
/// files, absolute names, ".." components, a second file, an entry declaring more than `limit`
/// bytes or an unpacked stream beyond it, and a damaged archive are errors, which may come after
/// part of the program has been handed over.
std::expected<void, std::string> extract_program(const ArchiveSource& tar_gz,
                                                 const ProgramSink& program,
                                                 std::uint64_t limit = MAX_UNPACKED_BYTES);

}  // namespace tolvane::host::updater
