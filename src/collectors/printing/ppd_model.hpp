/// The printer model named by a PPD file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_text.hpp"

namespace tolvane::collectors {

/// How far into a PPD file its model line is looked for: far past where any PPD names it.
inline constexpr platform::ReadBounds PPD_HEAD_BOUNDS{.limit = std::size_t{4} << 20};

/// The value of the PPD file's first "*NickName:" or "*ModelName:" line, between its first and
/// second colon, quotes and white space removed (possibly empty). The file is read up to that
/// line: nothing when it cannot be read, the text up to that line is not UTF-8, or no whole
/// model line starts within `bounds.limit` bytes.
std::optional<std::string> read_ppd_model(const std::filesystem::path& ppd_file,
                                          platform::ReadBounds bounds = PPD_HEAD_BOUNDS);

}  // namespace tolvane::collectors
