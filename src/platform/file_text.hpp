/// Whole-file reads, also of kernel files (/proc, /sys) whose size the file system does not know.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tolvane::platform {

/// The bytes of the regular file at `path`; nothing when it cannot be opened or read, or is not
/// a regular file (a folder, FIFO, device or socket), which is never waited for.
std::optional<std::string> read_file_text(const std::filesystem::path& path);

}  // namespace tolvane::platform
