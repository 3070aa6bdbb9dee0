/// Whole text files as the printing section reads them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tolvane::collectors {

/// The file's content; nothing when the path holds a NUL byte, the file cannot be read or its
/// content is not valid UTF-8.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace tolvane::collectors
