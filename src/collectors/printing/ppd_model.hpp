/// The printer model named by a PPD file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_text.hpp"

namespace tolvane::collectors {

/// How far into a PPD file its model line is looked for: far past where any PPD names it.
inline constexpr platform::ReadBounds PPD_HEAD_BOUNDS{.limit = std::size_t{4} << 20};

/// The value of the first "*NickName:" or "*ModelName:" line, quotes and white space removed
/// (possibly empty); nothing without such a line.
std::optional<std::string> ppd_model(std::string_view ppd_text);

/// The model named by the PPD file at `ppd_file`, read up to its first model line: nothing when
/// the file cannot be read, the text up to that line is not UTF-8, or no whole model line starts
/// within `bounds.limit` bytes.
std::optional<std::string> read_ppd_model(const std::filesystem::path& ppd_file,
                                          platform::ReadBounds bounds = PPD_HEAD_BOUNDS);

}  // namespace tolvane::collectors
