/// The printer model named by a PPD file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::collectors {

/// The value of the first "*NickName:" or "*ModelName:" line, quotes and white space removed
/// (possibly empty); nothing without such a line.
std::optional<std::string> ppd_model(std::string_view ppd_text);

/// The model named by the PPD file at `ppd_file`; nothing when the file cannot be read as text
/// or names no model.
std::optional<std::string> read_ppd_model(const std::filesystem::path& ppd_file);

}  // namespace tolvane::collectors
