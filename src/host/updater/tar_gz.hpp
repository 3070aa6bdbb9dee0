/// Reading the one program out of a gzip-compressed tar archive, in memory.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace tolvane::host::updater {

/// The most an archive may unpack to; more is refused rather than filling memory.
inline constexpr std::size_t MAX_UNPACKED_BYTES = std::size_t{1} << 30;

/// The contents of the archive's only regular file. Folders are passed over; links, devices,
/// other special entries, absolute names, ".." components, a second file or a damaged archive
/// are errors.
std::expected<std::string, std::string> extract_program(std::string_view tar_gz);

}  // namespace tolvane::host::updater
