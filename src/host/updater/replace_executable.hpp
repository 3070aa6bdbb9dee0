/// Putting a new program in the place of the running one.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "host/updater/temporary_file.hpp"

namespace tolvane::host::updater {

/// The path of the running program (/proc/self/exe).
std::expected<std::filesystem::path, std::string> running_executable();

/// Flushes `program`, a file written in the executable's folder, to disk, makes it executable
/// with the old file's permissions and renames it over `executable`, so the path holds either
/// the old or the complete new program at every moment. On failure the old file is untouched
/// and `program` removed.
std::expected<void, std::string> replace_executable(const std::filesystem::path& executable,
                                                    TemporaryFile program);

}  // namespace tolvane::host::updater
