/// Whole-file reads, also of kernel files (/proc, /sys) whose size the file system does not know.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tolvane::platform {

/// The file's bytes; nothing when it is a folder or cannot be opened or read.
std::optional<std::string> read_file_text(const std::filesystem::path& path);

}  // namespace tolvane::platform
