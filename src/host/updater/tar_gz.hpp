/// Reading the one program out of a gzip-compressed tar archive, block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "host/updater/archive_error.hpp"
#include "host/updater/gzip_stream.hpp"

namespace tolvane::host::updater {

/// The most an archive may unpack to; more is refused rather than filling the disk.
inline constexpr std::size_t MAX_UNPACKED_BYTES = std::size_t{1} << 30;

/// Takes the next piece of the program; an error ends the reading with that error.
using ProgramSink = std::function<std::expected<void, std::string>(std::string_view)>;

/// Reads the archive (POSIX ustar or pax, or GNU tar, in one or more gzip members) once, in
/// blocks, to the end of its gzip stream, handing the contents of its only regular file to
/// `program` as they come; memory use is fixed. Accepts only what GNU tar lists and extracts as
/// that same program under the same name, read as bytes whatever the locale: names are judged
/// as the pax or GNU headers give them. Folders are passed over; links, devices, other special
/// entries, sparse files, absolute names, ".." components, a second file, an unpacked stream
/// beyond `limit` bytes, a damaged archive and any form that tar readers read in more than one
/// way are errors, which may come after part of the program has been handed over.
std::expected<void, ArchiveError> extract_program(const ArchiveSource& tar_gz,
                                                  const ProgramSink& program,
                                                  std::uint64_t limit = MAX_UNPACKED_BYTES);

}  // namespace tolvane::host::updater
